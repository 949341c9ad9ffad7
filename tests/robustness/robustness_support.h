// Shared pieces of the robustness tests: the compiler executable run in a
// scratch directory with a deadline (and, when asked, a file-size limit),
// and the fixed texts that every assembly file is made of, in CR LF form.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run_harness.h"
#include "scratch_files.h"
#include "test_text.h"

namespace quillet::robustness {

namespace fs = std::filesystem;

using quillet_test::crlf;
using quillet_test::entries;
using quillet_test::expect_clean_end;
using quillet_test::read_bytes;
using quillet_test::run_deadline_seconds;
using quillet_test::run_executable;
using quillet_test::ScratchDirectory;
using quillet_test::write_bytes;
using RunResult = quillet_test::ProcessResult;
using RunOptions = quillet_test::ProcessOptions;

// The data segment with origin h'0000 for the variables, most recent first.
inline std::string data_segment(const std::vector<std::string>& variables) {
    return crlf(quillet_test::data_segment("0000", variables));
}

// The code stream's first lines for a source of base name `base`, code origin 0.
inline std::string program_header(const std::string& base) { return crlf(quillet_test::program_header(base)); }

inline const std::string closing_directive = crlf(quillet_test::closing_directive);

// Compares two texts too long to print: on a difference, shows where they
// part, with a little context from each.
inline void expect_same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return;
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    std::size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << "texts of " << actual.size() << " (actual) and " << expected.size()
                  << " (expected) bytes differ at byte " << at << "\n  actual:   "
                  << testing::PrintToString(actual.substr(std::min(from, actual.size()), 120)) << "\n  expected: "
                  << testing::PrintToString(expected.substr(std::min(from, expected.size()), 120));
}

}  // namespace quillet::robustness
