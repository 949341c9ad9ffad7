// A scanner over source text held in memory, with the console's standard
// error captured so that fatal messages can be checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "scanner.h"
#include "scratch_files.h"
#include "text_file.h"
#include "variable_table.h"

namespace quillet::scanner_test {

class ScannerRun {
public:
    explicit ScannerRun(std::string text)
        : source_(std::move(text)),
          console_(out_.get(), err_.get()),
          variables_(),
          reader_(source_),
          scanner_(reader_, variables_, console_) {}
    ScannerRun(const ScannerRun&) = delete;
    ScannerRun& operator=(const ScannerRun&) = delete;

    Scanner& scanner() { return scanner_; }
    TokenCode next() { return next_token(scanner_); }
    std::int16_t raw() { return raw_input_char(scanner_); }
    void push_back(char c) { push_back_char(scanner_, c); }

    // The current token's text, which may hold a zero byte of its own: the
    // stretch from token_start to scan_position.
    std::string_view text() const {
        int length = scanner_.scan_position() - scanner_.token_start() + 1;
        return {scanner_.input_buffer + scanner_.token_start(), static_cast<std::size_t>(length < 0 ? 0 : length)};
    }

    // Names in the order in which they first entered the table.
    std::vector<std::string> names_in_entry_order() const {
        std::vector<std::string> names = variables_.variable_list();
        return {names.rbegin(), names.rend()};
    }

    std::string error_text() const { return err_.text(); }

private:
    std::string source_;
    quillet_test::CapturedStream out_;
    quillet_test::CapturedStream err_;
    Console console_;
    VariableTable variables_;
    TextReader reader_;
    Scanner scanner_;
};

// Source text with control and high bytes spelled out, for failure messages.
inline std::string printable(std::string_view text) {
    std::string shown;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && c != '\\') {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown.size() > 120 ? shown.substr(0, 60) + "..." + shown.substr(shown.size() - 60) : shown;
}

}  // namespace quillet::scanner_test
