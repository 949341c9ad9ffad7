// Whole compiler runs in-process, and the fixed pieces of an assembly file
// from which the tests put their expected files together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "scratch_files.h"
#include "compiler.h"

namespace quillet_test {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the compiler on the command line "quillet <words...>".
inline RunResult run_quillet(const std::vector<std::string>& words) {
    CommandLine command_line(words);
    CapturedStream out;
    CapturedStream err;
    int status = quillet::run_compiler(command_line.argc(), command_line.argv(), out.get(), err.get());
    return {status, out.text(), err.text()};
}

constexpr std::string_view banner = "Quillet Version 1.2\n";

// The data segment: `origin` is the hexadecimal text after h', `names` the
// variable lines in the order they stand in the file.
inline std::string data_segment(std::string_view origin, const std::vector<std::string>& names = {}) {
    std::string text = "\n; Start of Basic tokens\n\t.segment\t.memory\n\t.memory\n\t.org\th'";
    text.append(origin);
    text += "\n";
    for (const std::string& name : names) {
        text += "\n" + name + ":\t.rs\t1";
    }
    return text;
}

inline std::string program_header(std::string_view base_name, std::string_view origin = "0000") {
    std::string text = "\n; Compiled basic program: ";
    text.append(base_name);
    text += "\n\n\t.code\n\t.org\th'";
    text.append(origin);
    text += "\n\nstart:\n\n\tlcall\tbasint\t; call any initialization code\n";
    return text;
}

constexpr std::string_view end_marker = "\n\t; ======= end of program =======\n";
constexpr std::string_view closing_directive = "\n\t.end\tstart\n";

// The code of the one-line program "10 END".
inline std::string end_program_code() { return ".L10:\n" + std::string(end_marker); }

}  // namespace quillet_test
