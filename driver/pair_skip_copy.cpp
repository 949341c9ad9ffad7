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

// The temporary file read a block at a time, with the room in the writer
// that what a block keeps goes into.
class KeptCopy {
public:
    KeptCopy(TextReader& code_stream, TextWriter& asm_stream)
        // Not cleared: what a short copy reads past the block lands behind
        // what the writer is told it holds, and is never written out.
        : input_(new char[block + short_copy]), code_stream_(code_stream), asm_stream_(asm_stream) {
        at_ = input_.get();
        to_ = asm_stream_.reserve(block + short_copy);
    }
    ~KeptCopy() { asm_stream_.commit(to_); }
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Copies the next `count` bytes of the file; false if it ends first.
    bool keep(std::size_t count) {
        while (count > left_) [[unlikely]] {
            to_ = append_kept(asm_stream_, to_, at_, left_);
            count -= left_;
            if (!next_block()) {
                return false;
            }
        }
        to_ = append_kept(asm_stream_, to_, at_, count);
        at_ += count;
        left_ -= count;
        return true;
    }
    // Passes over the next `count` bytes.
    bool drop(std::size_t count) {
        while (count > left_) [[unlikely]] {
            count -= left_;
            if (!next_block()) {
                return false;
            }
        }
        at_ += count;
        left_ -= count;
        return true;
    }
    // keep(kept), then drop(dropped): most often both within the block.
    bool keep_and_drop(std::size_t kept, std::size_t dropped) {
        if (kept + dropped <= left_) [[likely]] {
            to_ = append_kept(asm_stream_, to_, at_, kept);
            at_ += kept + dropped;
            left_ -= kept + dropped;
            return true;
        }
        return keep(kept) && drop(dropped);
    }
    // Copies the rest of the file.
    void keep_the_rest() {
        do {
            to_ = append_kept(asm_stream_, to_, at_, left_);
        } while (next_block());
    }

private:
    // Everything kept so far comes from blocks before the next, so the room
    // taken anew holds all that the next keeps.
    bool next_block() {
        asm_stream_.commit(to_);
        left_ = code_stream_.read_bytes(input_.get(), block);
        at_ = input_.get();
        to_ = asm_stream_.reserve(block + short_copy);
        return left_ != 0;
    }

    std::unique_ptr<char[]> input_;
    TextReader& code_stream_;
    TextWriter& asm_stream_;
    // The bytes of the block not yet copied or passed over.
    const char* at_;
    std::size_t left_ = 0;
    char* to_;
};

}  // namespace

void copy_without_pairs(TextReader& code_stream, TextWriter& asm_stream, const PairLog& pairs) {
    KeptCopy copy(code_stream, asm_stream);
    PairLog::Reader entries(pairs);
    for (PairLog::Reader::Entry entry; entries.next_entry(entry);) {
        if (!copy.keep_and_drop(entry.kept, entry.dropped)) {
            return;  // a file shorter than the log: not one it describes
        }
    }
    copy.keep_the_rest();
}

}  // namespace quillet
