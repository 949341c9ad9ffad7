// Copying text into the assembly file with redundant stack pairs removed: a
// line that pushes the accumulator directly followed by one that pops it
// leaves both out.  Serves the generated code and every library.
#pragma once

#include <cstddef>
#include <string_view>

#include "console.h"
#include "pair_log.h"
#include "text_file.h"

namespace quillet {

// Copies `code_stream` to its end into `asm_stream`, piece by piece (a line,
// or 255 characters of a longer one), dropping push/pop pairs.  Works on
// large blocks of the input's bytes and copies them as they stand wherever
// the pieces need not be taken apart (see block_filter.cpp).
void copy_filtered(TextReader& code_stream, TextWriter& asm_stream);

// The same copy of the code the generator wrote, when its log of the pairs
// is usable (see pair_log.h): the stretches it names are left out and
// everything else is copied as it stands, with no search for a push.
void copy_without_pairs(TextReader& code_stream, TextWriter& asm_stream, const PairLog& pairs);

// The same copy, one piece at a time through the text-mode reader: the
// reference the block copy must agree with, and its path for stretches
// that hold a zero byte or a carriage return outside a CR LF.
void copy_filtered_by_lines(TextReader& code_stream, TextWriter& asm_stream);

// The pairing rule over a sequence of pieces.  A piece is a zero-terminated
// text: what stands behind a zero byte in it is neither searched nor written.
class PairFilter {
public:
    static constexpr int piece_size = 256;  // 255 characters and the terminating zero

    explicit PairFilter(TextWriter& asm_stream) : asm_stream_(&asm_stream) {}

    // Takes the next piece: written, held as a possible pair's push, or
    // dropped with the held push.
    void piece(std::string_view text);
    // Ends the input: a push still held is written.
    void finish();

    // A push piece waits for its partner.
    bool holding() const { return holding_; }
    // Takes `text` as the held push piece (the caller has checked it).
    void hold(std::string_view text);
    // The partner of the held piece was a pop: both are left out.
    void drop_held() { holding_ = false; held_length_ = 0; }
    // The partner was something else: the held piece goes out first.
    void write_held();

    // A piece that holds push_text anywhere is a push; pop_text, a pop.
    static constexpr std::string_view push_text = "push\tacc";
    static constexpr std::string_view pop_text = "pop\tacc";
    static bool holds_push(std::string_view text) { return text.find(push_text) != std::string_view::npos; }
    static bool holds_pop(std::string_view text) { return text.find(pop_text) != std::string_view::npos; }

private:
    TextWriter* asm_stream_;
    bool holding_ = false;
    std::size_t held_length_ = 0;
    char held_[piece_size] = {};
};

// Copies each library in turn through the filter; a library that cannot be
// opened ends the run.
void append_libraries(const char* const* library_names, int library_count, TextWriter& asm_stream,
                      const Console& console);

}  // namespace quillet
