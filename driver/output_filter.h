// Copying text into the assembly file with redundant stack pairs removed: a
// line that pushes the accumulator directly followed by one that pops it
// leaves both out.  Serves the generated code and every library.
#pragma once

#include "console.h"
#include "text_file.h"

namespace quillet {

// Copies `code_stream` to its end into `asm_stream`, piece by piece (a line,
// or 255 characters of a longer one), dropping push/pop pairs.
void copy_filtered(TextReader& code_stream, TextWriter& asm_stream);

// Copies each library in turn through the filter; a library that cannot be
// opened ends the run.
void append_libraries(const char* const* library_names, int library_count, TextWriter& asm_stream,
                      const Console& console);

}  // namespace quillet
