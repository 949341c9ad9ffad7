// The option scanner's table of cases (option_scan_cases.txt), shared by the
// scanner's test and the test of the whole program.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "quillet_program.h"
#include "test_text.h"

namespace quillet_test {

struct OptionScanCase {
    std::vector<std::string> words;
    std::vector<std::string> found;  // "c=ARG" for an option, "?" for an error
    int error_lines = 0;
    int next_word = 0;         // the first word the options did not consume
    bool compiles = false;     // whether the run writes an assembly file
    std::string code_origin;   // as the origin lines print them
    std::string data_origin;
    int status = 0;            // the run's exit status
    int line_number = 0;       // in the file, for messages

    // The case as it reads for a program with `switch_character`.
    OptionScanCase switched_to(char switch_character) const {
        OptionScanCase c = *this;
        c.words = switched(words, switch_character);
        c.found = switched(found, switch_character);
        return c;
    }
    std::string label() const {
        std::string text = "line " + std::to_string(line_number) + ":";
        for (const std::string& word : words) {
            text += " " + word;
        }
        return text;
    }
};

inline std::vector<std::string> blank_separated(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; in >> item;) {
        items.push_back(item);
    }
    return items;
}

// The cases in the order of the file; empty when the file cannot be read.
inline std::vector<OptionScanCase> option_scan_cases() {
    const std::string text = read_bytes(std::string(QUILLET_SOURCE_DIR) + "/tests/driver/option_scan_cases.txt");
    std::vector<OptionScanCase> cases;
    std::istringstream lines(text);
    int line_number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++line_number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            columns.push_back(field);
        }
        OptionScanCase c;
        c.line_number = line_number;
        if (columns.size() != 6) {
            ADD_FAILURE() << "option_scan_cases.txt line " << line_number << ": six columns expected";
            continue;
        }
        c.words = blank_separated(columns[0]);
        c.found = blank_separated(columns[1]);
        c.error_lines = std::stoi(columns[2]);
        c.next_word = std::stoi(columns[3]);
        c.status = std::stoi(columns[5]);
        const std::vector<std::string> origins = blank_separated(columns[4]);
        if (origins.size() == 2) {
            c.compiles = true;
            c.code_origin = origins[0];
            c.data_origin = origins[1];
        } else if (origins != std::vector<std::string>{"-"}) {
            ADD_FAILURE() << "option_scan_cases.txt line " << line_number << ": two origins or - expected";
            continue;
        }
        cases.push_back(c);
    }
    return cases;
}

}  // namespace quillet_test
