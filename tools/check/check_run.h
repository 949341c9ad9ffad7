// One run of quillet-check: the command line, the files, the messages and
// the exit status (0 no error, 1 errors found, 2 usage or unreadable file).
#pragma once

#include <cstdio>

namespace quillet::check {

int run_checker(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace quillet::check
