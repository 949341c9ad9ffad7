// The printf-style directives that the output templates use.
#include "format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {
namespace {

// One row of the table below. The text is produced while the row is built, so every format_text
// call has run before the first comparison.
struct FormatCase {
    const char* what;
    std::string produced;
    std::string expected;
};

TEST(FormatText, DirectivesAsTheTemplatesUseThem) {
    // A width is a minimum, not a limit: 42 under %04x is padded to 002a, while 0x12345 keeps its
    // five digits. Under %04lx the argument's own width decides how a negative number looks: a
    // 32-bit -1 gives eight f digits, even where long has 64 bits.
    const std::vector<FormatCase> cases = {
        {"plain text passes through", format_text("\n\t.code\n"), "\n\t.code\n"},
        {"percent sign", format_text("100%% of %d", 3), "100% of 3"},
        {"signed decimal", format_text(".L%d:\n", 10), ".L10:\n"},
        {"zero", format_text("%d", 0), "0"},
        {"negative decimal", format_text("%d", -5), "-5"},
        {"16-bit minimum", format_text("%d", static_cast<std::int16_t>(-32768)), "-32768"},
        {"64-bit minimum", format_text("%d", LLONG_MIN), "-9223372036854775808"},
        {"unsigned 16-bit as decimal", format_text("%d", static_cast<std::uint16_t>(65535)), "65535"},
        {"hex padded to four", format_text(".C%04x:\n", static_cast<std::uint16_t>(42)), ".C002a:\n"},
        {"hex wider than its width", format_text("%04x", 0x12345), "12345"},
        {"hex lower case", format_text("%04x", 0xABCD), "abcd"},
        {"two pairs of two hex digits", format_text(".N%02x%02x:\n", 1, 0), ".N0100:\n"},
        {"hex without width", format_text("%x", 0), "0"},
        {"long hex origin", format_text("\t.org\th'%04lx\n", 32768), "\t.org\th'8000\n"},
        {"negative long hex is two's complement", format_text("h'%04lx", static_cast<std::int32_t>(-1)),
         "h'ffffffff"},
        {"32-bit minimum as long hex", format_text("h'%04lx", INT32_MIN), "h'80000000"},
        {"character", format_text("\t\t; %c\n", 72), "\t\t; H\n"},
        {"text", format_text("\n%s:\t.rs\t1", "Cnt"), "\nCnt:\t.rs\t1"},
        {"std::string text", format_text("[%s]", std::string("abc")), "[abc]"},
        {"text stops at its zero byte", format_text("[%s]", std::string("ab\0cd", 5)), "[ab]"},
        {"several arguments in order", format_text("%s=%d,%c", "x", 7, 'y'), "x=7,y"},
    };
    for (const FormatCase& c : cases) {
        // EXPECT lets the loop go on after a mismatch, so one run reports each row that differs,
        // by its description.
        EXPECT_EQ(c.produced, c.expected) << c.what;
    }
}

// Where char is signed, 0xE9 is held as -23; the result must still be a single character with that
// bit pattern.
TEST(FormatText, CharacterDirectiveKeepsHighBytes) {
    // A byte from 128 to 255 comes through as that byte, not as a sign-extended value.
    EXPECT_EQ(format_text("%c", static_cast<char>(0xE9)), std::string(1, static_cast<char>(0xE9)));
}

// A template whose directives disagree with its arguments does not compile:
// format_text and TextWriter::print take a FormatString, which runs this
// check while compiling.
static_assert(format_matches<int>(".L%d:\n"));
static_assert(format_matches<const char*, int, char>("%s=%d,%c"));
static_assert(format_matches<std::string>("\n%s:\t.rs\t1"));
// Unlike printf, the check takes a 32-bit integer for an lx directive; the table above relies on
// this for its negative origins.
static_assert(format_matches<std::int32_t>("\t.org\th'%04lx\n"));
// A doubled percent sign consumes no argument, so an empty argument list matches.
static_assert(format_matches<>("100%% sure"));
// From here on the asserts are negated: the build goes on only if the check refuses the pair, and
// the message names the mismatch that was let through.
static_assert(!format_matches<>(".L%d:\n"), "a directive without its argument");
static_assert(!format_matches<int, int>(".L%d:\n"), "an argument without its directive");
static_assert(!format_matches<int>("%s"), "a number for a text");
static_assert(!format_matches<const char*>("%04x"), "a text for a number");
static_assert(!format_matches<std::string_view>("%c"), "a text for a character");
static_assert(!format_matches<int>("%f"), "a directive the formatter does not know");
static_assert(!format_matches<int>("50%"), "a lone percent sign at the end");
// A bool would promote to int in a printf call, so the check has to refuse it by its type.
static_assert(!format_matches<bool>("%d"), "a flag is not a number");

TEST(FormatDigits, PadsAndConvertsInBothBases) {
    char buffer[32];
    // The digits are laid down so that the last one ends at this pointer, and the returned pointer
    // is where they start. The two bound the text without a terminating zero, and each std::string
    // copies it before the next call reuses the buffer.
    char* end = buffer + sizeof buffer;
    // Zero with no minimum width must still give one digit, not an empty text.
    EXPECT_EQ(std::string(format_digits(0, 10, 0, end), end), "0");
    EXPECT_EQ(std::string(format_digits(65535, 16, 4, end), end), "ffff");
    EXPECT_EQ(std::string(format_digits(31, 16, 4, end), end), "001f");
    // Thirteen digits against a minimum of two: nothing is cut off.
    EXPECT_EQ(std::string(format_digits(1234567890123ULL, 10, 2, end), end), "1234567890123");
    EXPECT_EQ(std::string(format_digits(ULLONG_MAX, 16, 0, end), end), "ffffffffffffffff");
}

}  // namespace
}  // namespace quillet
