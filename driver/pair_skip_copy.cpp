// The filter's copy of the generated code when the generator has said where
// the pairs are: the bytes of the temporary file as they stand, without the
// stretches of the log.  Such a file holds only whole CR LF lines with no
// zero byte, CR or Ctrl-Z besides (else the log was given up), which the
// filter's block copy would also pass through unchanged.
#include <algorithm>
#include <memory>

#include "output_filter.h"

namespace quillet {

void copy_without_pairs(TextReader& code_stream, TextWriter& asm_stream, const PairLog& pairs) {
    constexpr std::size_t block = std::size_t{1} << 16;
    std::unique_ptr<char[]> buffer(new char[block]);
    PairLog::Reader stretches(pairs);
    PairLog::Stretch next = stretches.next();
    // Where the block read last begins in the file.
    std::uint64_t block_begin = 0;
    for (std::size_t got; (got = code_stream.read_bytes(buffer.get(), block)) != 0; block_begin += got) {
        const std::uint64_t block_end = block_begin + got;
        std::uint64_t at = block_begin;
        for (;;) {
            if (at < next.begin) {
                const std::uint64_t stop = std::min(next.begin, block_end);
                asm_stream.write_bytes(buffer.get() + (at - block_begin), static_cast<std::size_t>(stop - at));
                at = stop;
                if (at == block_end) {
                    break;
                }
            }
            // At a stretch, which may go on into the next block.
            if (next.end > block_end) {
                break;
            }
            at = next.end;
            next = stretches.next();
        }
    }
}

}  // namespace quillet
