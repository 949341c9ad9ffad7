/*
 * Writes a numbered message, then latches the error flag.
 */
#include "diagnostics.h"

#include "format.h"

namespace quillet {

void report_line_error(LineReporter& reporter, const char* message) {
    // Prints 0 before any line label.
    reporter.console->err(format_text("\nLine number %d: %s", reporter.current_line, message));
    reporter.error_reported = true;
}

}  // namespace quillet
