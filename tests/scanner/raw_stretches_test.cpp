// Raw text read a stretch of the buffer at a time against reading it one
// character at a time: the text and every part of the scanner's state must
// agree afterwards, wherever the text lies relative to the 512-character
// reads and the buffer's end, and the tokens that follow must too.
#include <random>
#include <string>
#include <vector>

#include "scanner_harness.h"

namespace quillet::scanner_test {
namespace {

// The character-wise reading the stretches replace.
std::string read_by_characters(Scanner& scanner, std::string_view ends) {
    std::string text;
    for (;;) {
        std::int16_t c = raw_input_char(scanner);
        if (c == end_of_input) {
            break;
        }
        if (ends.find(static_cast<char>(c)) != std::string_view::npos) {
            push_back_char(scanner, static_cast<char>(c));
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::string read_by_stretches(Scanner& scanner, std::string_view ends) {
    std::string text;
    read_raw_stretches(scanner, ends, text);
    return text;
}

// Everything a later scanner call can see, and the token's text as a
// C string (the first call to ask for it terminates it in place).
std::string state_of(Scanner& s) {
    const std::string text = s.token_text();
    std::string state = std::to_string(s.token_start()) + "," + std::to_string(s.scan_position()) + "," +
                        std::to_string(s.fill_end) + "," + std::to_string(s.input_ended) + "," +
                        std::to_string(s.held_position) + "," +
                        std::to_string(static_cast<int>(s.held_char)) + "," +
                        text + "," + std::to_string(s.token_value) + "|";
    state.append(s.input_buffer, sizeof s.input_buffer);
    return state;
}

// Runs `source` twice: tokens up to the first REM, its text read with
// `ends` one way or the other, then the rest of the tokens.
void expect_same_reading(const std::string& source, std::string_view ends, const std::string& what) {
    ScannerRun by_chars(source);
    ScannerRun by_stretches(source);
    for (;;) {
        const TokenCode a = by_chars.next();
        const TokenCode b = by_stretches.next();
        ASSERT_EQ(a, b) << what;
        if (a == END_OF_INPUT) {
            FAIL() << what << ": no REM";
        }
        if (a == REM) {
            break;
        }
    }
    const std::string text_a = read_by_characters(by_chars.scanner(), ends);
    const std::string text_b = read_by_stretches(by_stretches.scanner(), ends);
    ASSERT_EQ(printable(text_a), printable(text_b)) << what;
    ASSERT_EQ(text_a, text_b) << what;
    ASSERT_TRUE(state_of(by_chars.scanner()) == state_of(by_stretches.scanner())) << what << ": state after the text";
    for (;;) {
        const TokenCode a = by_chars.next();
        const TokenCode b = by_stretches.next();
        ASSERT_EQ(a, b) << what;
        ASSERT_EQ(by_chars.text(), by_stretches.text()) << what;
        ASSERT_TRUE(state_of(by_chars.scanner()) == state_of(by_stretches.scanner())) << what;
        if (a == END_OF_INPUT) {
            break;
        }
    }
    EXPECT_EQ(by_chars.error_text(), by_stretches.error_text()) << what;
}

// The raw text starts at every position of the first two reads and of the
// compacted buffer, and runs on for lengths that end it before, at and after
// the following read boundaries; it ends at a newline, a ';' or the input's end.
TEST(RawStretches, TextAtEveryPositionRelativeToTheReads) {
    std::string raw_chars;
    for (int i = 0; i < 2000; ++i) {
        const char palette[] = {'a', ' ', ';', '\0', '\xe4', 'Z', '\t', '\x80', '7', '['};
        raw_chars.push_back(palette[(i * 7 + i / 3) % 10]);
    }
    for (std::size_t start = 0; start < 1100; ++start) {
        for (std::size_t length : {0, 1, 2, 509, 510, 511, 512, 513, 1030, 1500}) {
            if (length > 2 && length < 1000 && start % 3 != 0) {
                continue;  // the boundary lengths at every third start suffice
            }
            std::string text = raw_chars.substr(0, length);
            const std::string lead = std::string(start, ';') + "REM ";
            for (int ending = 0; ending < 3; ++ending) {
                const std::string what = "start " + std::to_string(start) + ", length " + std::to_string(length) +
                                         ", ending " + std::to_string(ending);
                if (ending == 0) {
                    expect_same_reading(lead + text + "\n20 X;Y\n", "\n", what);
                } else if (ending == 1) {
                    // TITLE's ends: the first ';' in the text ends it
                    expect_same_reading(lead + text + ";Q\n", ";\n", what);
                } else {
                    expect_same_reading(lead + text, "\n", what);
                }
                if (testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// Random sources: several raw texts in a row with awkward bytes, each read
// after a random number of tokens.
TEST(RawStretches, RandomSources) {
    std::mt19937 random(1224);
    for (int round = 0; round < 300; ++round) {
        std::string source = std::string(random() % 1100, ';') + "10 REM ";
        const std::size_t length = random() % 3000;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned roll = random() % 100;
            source.push_back(roll < 2    ? '\n'
                             : roll < 5  ? ';'
                             : roll < 7  ? '\0'
                             : roll < 9  ? '\r'
                             : roll < 12 ? static_cast<char>(0x80 + random() % 128)
                                         : static_cast<char>('a' + random() % 26));
        }
        source += "\n20 END\n";
        expect_same_reading(source, round % 2 == 0 ? std::string_view("\n") : std::string_view(";\n"),
                            "round " + std::to_string(round));
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace quillet::scanner_test
