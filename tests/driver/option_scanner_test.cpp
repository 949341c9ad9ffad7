// The option scanner word by word, and the conversion of origin arguments.
#include "command_line.h"
#include "option_scanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_files.h"
#include "option_scan_cases.h"
#include "console.h"

namespace quillet {
namespace {

// What one run of the scanner over a whole command line leaves behind, gathered so that it can be
// compared with one row of the table in a few checks.
struct ScanResult {
    std::vector<std::string> results;  // "c=ARG" for an option, "?" for an error
    std::string err;
    // The scanner's option_index once the loop has ended, compared with the table's next_word.
    int final_index;
};

// Feeds the words to next_option as an argc/argv pair until it reports the end, noting each answer
// in the notation of the table. One scanner object serves all the calls, because it carries the
// position from one call to the next.
ScanResult scan(const std::vector<std::string>& words, char switch_character) {
    quillet_test::CommandLine command_line(words);
    const int argc = command_line.argc();
    char** argv = command_line.argv();

    quillet_test::CapturedStream out;
    quillet_test::CapturedStream err;
    Console console(out.get(), err.get());
    OptionScanner scanner;
    scanner.switch_character = switch_character;
    ScanResult result;
    // The bound keeps a scanner that stops advancing from hanging the test; the surplus results
    // then fail the comparison with the table.
    for (int guard = 0; guard < 100; ++guard) {
        std::int16_t letter = next_option(scanner, argc, argv, option_letters, console);
        if (letter == options_over) {
            EXPECT_EQ(scanner.option_argument, nullptr);
            EXPECT_EQ(scanner.option_cursor, nullptr);
            break;
        }
        // Errors are sorted out first because they leave option_argument null, and the string
        // built in the other branch needs a real pointer.
        if (letter == option_error) {
            EXPECT_EQ(scanner.option_argument, nullptr);
            result.results.push_back("?");
        } else {
            result.results.push_back(std::string(1, static_cast<char>(letter)) + "=" + scanner.option_argument);
        }
    }
    EXPECT_EQ(out.text(), "") << "the option scanner writes nothing on the standard output";
    result.err = err.text();
    result.final_index = scanner.option_index;
    return result;
}

// Each case of the table as written, with the system's switch character
// ('-' here), and with '/' as DOS has it.
TEST(NextOption, WordByWord) {
    const std::vector<quillet_test::OptionScanCase> cases = quillet_test::option_scan_cases();
    // The table comes back empty when its file cannot be read, and the loops below would then pass
    // without checking anything.
    ASSERT_FALSE(cases.empty());
    const std::string error_line = "get command line option: Invalid argument\n";
    for (const quillet_test::OptionScanCase& written : cases) {
        for (char switch_character : {'\0', '/'}) {
            // Words and expected options are rewritten together, while the counts, such as
            // error_lines and next_word, stay as the table has them.
            const quillet_test::OptionScanCase c = written.switched_to(switch_character);
            ScanResult got = scan(c.words, switch_character);
            EXPECT_EQ(got.results, c.found) << c.label();
            // The table holds just the number of messages, so a count of 2 becomes the same line
            // twice.
            std::string errors;
            for (int i = 0; i < c.error_lines; ++i) {
                errors += error_line;
            }
            EXPECT_EQ(got.err, errors) << c.label();
            EXPECT_EQ(got.final_index, c.next_word) << c.label();
        }
    }
}

struct OriginCase {
    const char* text;
    std::int32_t value;
};

// An x or X in second place selects base 16, anything else base 10, and reading stops at the first
// character that is no digit of that base. "-0x10" has '0' in second place, so it is read as
// decimal -0 and stops at the x, giving 0; "1x5" is read as hexadecimal and gives 1.
TEST(OriginValue, DecimalOrHexadecimalByTheSecondCharacter) {
    const std::vector<OriginCase> cases = {
        {"0x8000", 32768},
        {"0X1f", 31},
        {"0xFFFF", 65535},
        {"4096", 4096},
        {"100h", 100},
        // The base is chosen before white space and sign are passed over.
        {"-0x10", 0},
        {"+0x1A", 0},
        {" 0x10", 0},
        {"-x10", 0},
        {"1x5", 1},
        {"0x0x5", 0},
        {"ffff", 0},
        // White space and sign.
        {" 12", 12},
        {"\t+7", 7},
        {"-5", -5},
        {"\n\v\f\r 9", 9},
        // No digits.
        {"", 0},
        {"abc", 0},
        {"0x", 0},
        {"0xg", 0},
        {"0x-5", 0},
        // The 32-bit limits themselves.
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0x7fffffff", INT32_MAX},
        {"-0x80000000", 0},
        // Beyond them the value saturates.
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"0x100000000", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
    };
    for (const OriginCase& c : cases) {
        // The quotes in the message make empty texts and leading blanks visible.
        EXPECT_EQ(origin_value(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace quillet
