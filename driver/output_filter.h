// Copying text into the assembly file with redundant stack pairs removed: a
// line that pushes the accumulator directly followed by one that pops it
// leaves both out.  Serves the generated code and every library.
#pragma once

#include <string_view>

#include "console.h"
#include "text_file.h"

namespace quillet {

// The pairing rule over the pieces of `input`: `keep(piece)` for each piece
// that is written, `drop(push_piece, pop_piece)` for each pair left out.  A
// piece is a zero-terminated text: what stands behind a zero byte in it is
// neither searched nor written.  The partner of a push line is never itself
// the start of a pair.
template <class Keep, class Drop>
void filter_pieces(TextReader& input, Keep&& keep, Drop&& drop) {
    constexpr int piece_size = 256;  // 255 characters and the terminating zero
    char first[piece_size];
    char second[piece_size];
    int length = 0;
    while (input.read_line(first, piece_size, &length) != 0) {
        std::string_view piece(first, static_cast<std::size_t>(length));
        if (piece.find("push\tacc") == std::string_view::npos) {
            keep(piece);
            continue;
        }
        int partner_length = 0;
        if (input.read_line(second, piece_size, &partner_length) == 0) {
            keep(piece);
            break;
        }
        std::string_view partner(second, static_cast<std::size_t>(partner_length));
        if (partner.find("pop\tacc") != std::string_view::npos) {
            drop(piece, partner);
            continue;
        }
        keep(piece);
        keep(partner);
    }
}

// Copies `code_stream` to its end into `asm_stream`, piece by piece (a line,
// or 255 characters of a longer one), dropping push/pop pairs.
void copy_filtered(TextReader& code_stream, TextWriter& asm_stream);

// Copies each library in turn through the filter; a library that cannot be
// opened ends the run.
void append_libraries(const char* const* library_names, int library_count, TextWriter& asm_stream,
                      const Console& console);

}  // namespace quillet
