// The statements that take the rest of their source line as text (TITLE,
// REM, ASM) read it here, from the scanner's buffer a stretch at a time.
#pragma once

#include <string>
#include <string_view>

#include "scanner.h"

namespace quillet {

// The characters up to the first one in `ends` or the end of the input; the
// character that ended the text is given back to the scanner, to be read
// next as a token.
std::string read_raw_text(Scanner& scanner, std::string_view ends);

// What ends each statement's text: TITLE ends at ';' or the line end, REM
// and ASM at the line end.
inline constexpr std::string_view title_text_ends = ";\n";
inline constexpr std::string_view line_text_ends = "\n";

}  // namespace quillet
