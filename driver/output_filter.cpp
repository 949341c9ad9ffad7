#include "output_filter.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "format.h"

namespace quillet {

namespace {

constexpr int piece_size = 256;  // 255 characters and the terminating zero

bool holds(std::string_view piece, std::string_view marker) { return piece.find(marker) != std::string_view::npos; }

}  // namespace

// A piece is a zero-terminated text: what stands behind a zero byte in it is
// neither searched nor written.
void copy_filtered(TextReader& code_stream, TextWriter& asm_stream) {
    char first[piece_size];
    char second[piece_size];
    int length = 0;
    while (code_stream.read_line(first, piece_size, &length) != 0) {
        std::string_view piece(first, static_cast<std::size_t>(length));
        if (!holds(piece, "push\tacc")) {
            asm_stream.write_piece(piece);
            continue;
        }
        // The partner is never itself the start of a pair.
        int partner_length = 0;
        if (code_stream.read_line(second, piece_size, &partner_length) == 0) {
            asm_stream.write_piece(piece);
            break;
        }
        std::string_view partner(second, static_cast<std::size_t>(partner_length));
        if (holds(partner, "pop\tacc")) {
            continue;
        }
        asm_stream.write_piece(piece);
        asm_stream.write_piece(partner);
    }
}

void append_libraries(const char* const* library_names, int library_count, TextWriter& asm_stream,
                      const Console& console) {
    for (int i = 0; i < library_count; ++i) {
        std::unique_ptr<TextReader> library(TextReader::open(library_names[i]));
        if (!library) {
            console.fatal(format_text("Error - Unable to open library: %s\n", library_names[i]));
        }
        copy_filtered(*library, asm_stream);
    }
}

}  // namespace quillet
