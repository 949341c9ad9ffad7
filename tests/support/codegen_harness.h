// Shared pieces of the code generator tests: a generator writing into
// memory, and the CR LF form in which the code stream holds its text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "code_generator.h"
#include "text_file.h"
#include "test_text.h"

namespace quillet::test {

using quillet_test::crlf;

// The lines of a CR LF text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        lines.push_back(text.substr(from, at - from));
    }
    if (from < text.size()) {
        lines.push_back(text.substr(from));
    }
    return lines;
}

// A code generator whose code stream is memory.
struct MemoryGenerator {
    explicit MemoryGenerator(std::string base_name = "DEMO", std::int32_t origin = 0)
        : gen(stream, std::move(base_name), origin) {}

    // Everything written so far.
    std::string text() {
        stream.flush();
        return stream.contents();
    }
    // What was written since the previous call.
    std::string take() {
        std::string all = text();
        std::string fresh = all.substr(taken);
        taken = all.size();
        return fresh;
    }

    TextWriter stream;
    CodeGenerator gen;
    std::size_t taken = 0;
};

}  // namespace quillet::test
