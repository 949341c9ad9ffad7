// Messages about the BASIC program, reported with the number of the most
// recent line label.
#pragma once

#include <cstdint>

#include "console.h"

namespace quillet {

struct LineReporter {
    explicit LineReporter(const Console& console) : console(&console) {}
    const Console* console;
    // Set by the line-label action; 0 before the first numbered line.
    std::int16_t current_line = 0;
    // Set by the first message: the run then ends with status 2.
    bool error_reported = false;
};

// Writes "\nLine number N: message" on the standard error; no newline follows.
void report_line_error(LineReporter& reporter, const char* message);

}  // namespace quillet
