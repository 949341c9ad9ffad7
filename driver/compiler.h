// One whole compilation run, from the command line to the assembly file.
#pragma once

#include <cstdio>

namespace quillet {

// The exit statuses of a run.
constexpr int status_clean = 0;  // the end reached, nothing reported
constexpr int status_fatal = 1;  // ended at once by a fatal condition
// The end reached and the assembly file written, after a syntax error, the
// parser's stack limit, an option error or a dropped library was reported.
constexpr int status_errors_reported = 2;

// Runs the compiler on `argv` (word 0 is the program's name, the last word
// the source file) and returns its exit status.
int run_compiler(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace quillet
