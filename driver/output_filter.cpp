/*
 * Copies text piece by piece and leaves out a push piece together with a pop piece right after it.
 * PairFilter delays a push until the next piece decides its fate, so finish has to follow the last
 * piece or a push at the end would be lost.
 */
#include "output_filter.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "format.h"

namespace quillet {

// Copies the text because the caller reuses its buffer for the next piece; it must fit in
// piece_size bytes.
void PairFilter::hold(std::string_view text) {
    std::memcpy(held_, text.data(), text.size());
    held_length_ = text.size();
    holding_ = true;
}

void PairFilter::write_held() {
    asm_stream_->write_piece(std::string_view(held_, held_length_));
    drop_held();
}

void PairFilter::piece(std::string_view text) {
    if (holding()) {
        // The partner is never itself the start of a pair.
        if (holds_pop(text)) {
            drop_held();
            return;
        }
        // Push, push, pop all go out: the second push settles the first and is not held itself.
        write_held();
        asm_stream_->write_piece(text);
        return;
    }
    if (holds_push(text)) {
        hold(text);
        return;
    }
    asm_stream_->write_piece(text);
}

void PairFilter::finish() {
    if (holding()) {
        write_held();
    }
}

void copy_filtered_by_lines(TextReader& code_stream, TextWriter& asm_stream) {
    PairFilter pairs(asm_stream);
    char piece[PairFilter::piece_size];
    int length = 0;
    while (code_stream.read_line(piece, PairFilter::piece_size, &length) != 0) {
        pairs.piece(std::string_view(piece, static_cast<std::size_t>(length)));
    }
    pairs.finish();
}

void append_libraries(const char* const* library_names, int library_count, TextWriter& asm_stream,
                      const Console& console) {
    for (int i = 0; i < library_count; ++i) {
        std::unique_ptr<TextReader> library(TextReader::open(library_names[i]));
        if (!library) {
            // The copy below dereferences library, so fatal must not return.
            console.fatal(format_text("Error - Unable to open library: %s\n", library_names[i]));
        }
        copy_filtered(*library, asm_stream);
    }
}

}  // namespace quillet
