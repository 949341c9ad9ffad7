#include "output_filter.h"

#include <cstring>
#include <memory>

#include "format.h"

namespace quillet {

namespace {

constexpr int piece_size = 256;  // 255 characters and the terminating zero

bool holds(const char* piece, const char* marker) { return std::strstr(piece, marker) != nullptr; }

}  // namespace

void copy_filtered(TextReader& code_stream, TextWriter& asm_stream) {
    char piece[piece_size];
    char partner[piece_size];
    while (code_stream.read_line(piece, piece_size)) {
        if (!holds(piece, "push\tacc")) {
            asm_stream.write_cstr(piece);
            continue;
        }
        // The partner is never itself the start of a pair.
        if (!code_stream.read_line(partner, piece_size)) {
            asm_stream.write_cstr(piece);
            break;
        }
        if (holds(partner, "pop\tacc")) {
            continue;
        }
        asm_stream.write_cstr(piece);
        asm_stream.write_cstr(partner);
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
