// Text helpers shared by the test programs: whole-file reads and the CR LF
// form in which the compiler's text-mode files hold their lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace quillet_test {

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of tests/fixtures: the demo program's code stream and its
// assembly file.
inline std::string fixture_path(const char* name) {
    return std::string(QUILLET_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// The demo program, as examples/ gives it to users.
inline std::string demo_source_path() { return std::string(QUILLET_SOURCE_DIR) + "/examples/demo.bas"; }

// `text` as a text-mode file holds it: every newline as CR LF.
inline std::string crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace quillet_test
