// The BASIC line numbers of the syntax errors that the compiler and the
// checker report, read from their messages, for tests that compare the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet_test {

// The line numbers written between `before` and `after` in `text`, in order,
// as 16-bit values: the compiler writes them so, and the checker in the
// source's digits, which wrap the same way.
inline std::vector<std::int16_t> numbers_between(const std::string& text, const std::string& before,
                                          const std::string& after) {
    std::vector<std::int16_t> numbers;
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        std::size_t i = at + before.size();
        const bool negative = i < text.size() && text[i] == '-';
        i += negative ? 1 : 0;
        std::uint16_t value = 0;
        const std::size_t digits = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = static_cast<std::uint16_t>(value * 10 + (text[i] - '0'));
        }
        if (i > digits && text.compare(i, after.size(), after) == 0) {
            numbers.push_back(static_cast<std::int16_t>(negative ? -value : value));
        }
    }
    return numbers;
}

inline std::vector<std::int16_t> compiler_syntax_lines(const std::string& err) {
    return numbers_between(err, "Line number ", ": parse error");
}

inline std::vector<std::int16_t> checker_syntax_lines(const std::string& err) {
    return numbers_between(err, ": error: line ", ": syntax error");
}

}  // namespace quillet_test
