// Runs quillet-check in-process on a program written into the scratch
// directory, with its messages and exit status.
#pragma once

#include <string>
#include <vector>

#include "check_run.h"
#include "command_line.h"
#include "scratch_files.h"

namespace quillet_test {

struct CheckResult {
    int status;
    std::string out;
    std::string err;
};

inline CheckResult run_check(const std::vector<std::string>& words) {
    CommandLine command_line(words);
    CapturedStream out;
    CapturedStream err;
    int status = quillet::check::run_checker(command_line.argc(), command_line.argv(), out.get(), err.get());
    return {status, out.text(), err.text()};
}

}  // namespace quillet_test
