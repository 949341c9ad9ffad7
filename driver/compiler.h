// One whole compilation run, from the command line to the assembly file.
#pragma once

#include <cstdio>

namespace quillet {

// Runs the compiler on `argv` (word 0 is the program's name, the last word
// the source file) and returns the exit status: 0 for a run that reached its
// end, syntax errors or not; 1 for a fatal condition.
int run_compiler(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace quillet
