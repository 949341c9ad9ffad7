// The filter's copy of the generated code when the generator has said where
// the pairs are: the bytes of the temporary file as they stand, without the
// stretches of the log.  Such a file holds only whole CR LF lines with no
// zero byte, CR or Ctrl-Z besides (else the log was given up), which the
// filter's block copy would also pass through unchanged.
#include <cstring>
#include <memory>

#include "output_filter.h"

namespace quillet {

namespace {

// Most stretches between two pairs are a few short lines: up to this many
// bytes go as one fixed copy, which reads and writes past the stretch's end
// (the input block and the room taken in the writer have space for that).
// The commonest, a load and an operator's push, take the smaller copy.
constexpr std::size_t shortest_copy = 64;
constexpr std::size_t short_copy = 128;
// What a block keeps goes straight into the writer's buffer, where room for
// all of it is taken at once.
constexpr std::size_t block = TextWriter::buffer_size / 2;
static_assert(block + short_copy <= TextWriter::buffer_size);

// A stretch this long is handed to the writer, which sends it out without
// copying it; a shorter one is copied into the room taken.
constexpr std::size_t handed_over = TextWriter::buffer_size / 4;

// Appends [from, from + count) to what the writer holds at `to`; returns
// the new end of the room taken.
char* append_kept(TextWriter& asm_stream, char* to, const char* from, std::size_t count) {
    if (count <= shortest_copy) {
        std::memcpy(to, from, shortest_copy);
        return to + count;
    }
    if (count <= short_copy) {
        std::memcpy(to, from, short_copy);
        return to + count;
    }
    if (count < handed_over) {
        std::memcpy(to, from, count);
        return to + count;
    }
    asm_stream.commit(to);
    asm_stream.write_bytes_through(from, count);
    return asm_stream.reserve(block + short_copy);
}

}  // namespace

void copy_without_pairs(TextReader& code_stream, TextWriter& asm_stream, const PairLog& pairs) {
    // Not cleared: what a short copy reads past the block lands behind what
    // the writer is told it holds, and is never written out.
    std::unique_ptr<char[]> input(new char[block + short_copy]);
    PairLog::Reader stretches(pairs);
    PairLog::Stretch next = stretches.next();
    // Where the block read last begins in the file.
    std::uint64_t block_begin = 0;
    for (std::size_t got; (got = code_stream.read_bytes(input.get(), block)) != 0; block_begin += got) {
        const std::uint64_t block_end = block_begin + got;
        char* to = asm_stream.reserve(block + short_copy);
        std::uint64_t at = block_begin;
        for (;;) {
            if (at < next.begin) {
                const std::uint64_t stop = next.begin < block_end ? next.begin : block_end;
                to = append_kept(asm_stream, to, input.get() + (at - block_begin), static_cast<std::size_t>(stop - at));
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
        asm_stream.commit(to);
    }
}

}  // namespace quillet
