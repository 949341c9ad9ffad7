#include "output_filter.h"

#include <memory>
#include <string_view>

#include "format.h"

namespace quillet {

void copy_filtered(TextReader& code_stream, TextWriter& asm_stream) {
    filter_pieces(
        code_stream, [&](std::string_view piece) { asm_stream.write_piece(piece); },
        [](std::string_view, std::string_view) {});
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
