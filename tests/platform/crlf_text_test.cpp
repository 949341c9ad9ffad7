// Fixed texts converted when the compiler is compiled, and numbers written
// without the formatter, against the text writer and the formatter.
#include "crlf_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace quillet {
namespace {

// The literal is a template argument, so each text gets its own instantiation; the expected side
// passes the same characters through TextWriter::write, which puts a CR before every newline.
template <FixedText text>
void expect_as_written() {
    TextWriter direct;
    write_lines<text>(direct);
    TextWriter translated;
    translated.write(std::string_view(text.chars, text.length));
    EXPECT_EQ(direct.contents(), translated.contents()) << text.chars;
}

TEST(CrLfText, LiteralsComeOutAsTheWriterTranslatesThem) {
    expect_as_written<"">();
    expect_as_written<"\n">();
    expect_as_written<"\n\n">();
    expect_as_written<"\tpop\tacc\n">();
    expect_as_written<"\n; Start of Basic tokens">();
    expect_as_written<"\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tpush\tacc\n">();
    expect_as_written<"no newline">();
    // Checked while compiling, so a mismatch stops the build: the four characters a, LF, b, LF
    // become six, one CR more for each newline.
    static_assert(crlf_text<"a\nb\n">() == "a\r\nb\r\n");
}

TEST(CrLfText, NumbersAsTheFormatterPrintsThem) {
    for (long long wide : {0LL, 1LL, 9LL, 10LL, 99LL, 100LL, 101LL, 255LL, 999LL, 1000LL, 9999LL, 10000LL, 32767LL,
                           65535LL, 99999LL, 100000LL, 4294967295LL, 4294967296LL, static_cast<long long>(LONG_MAX),
                           -1LL, -10LL, -99LL, -100LL, -32768LL, -4294967296LL, static_cast<long long>(LONG_MIN)}) {
        if (wide < LONG_MIN || wide > LONG_MAX) {
            continue;  // where long has 32 bits
        }
        const auto value = static_cast<long>(wide);
        TextWriter direct;
        write_decimal(direct, value);
        TextWriter formatted;
        formatted.print("%d", value);
        EXPECT_EQ(direct.contents(), formatted.contents()) << value;
        // The same number between two fixed texts, in one piece.
        TextWriter around;
        write_around_decimal<".L", ":\n">(around, value);
        TextWriter formatted_around;
        formatted_around.print(".L%d:\n", value);
        EXPECT_EQ(around.contents(), formatted_around.contents()) << value;
    }
    for (unsigned value : {0U, 1U, 0xfU, 0x10U, 0xabcU, 0x1234U, 0xffffU}) {
        TextWriter direct;
        write_hex4(direct, static_cast<std::uint16_t>(value));
        TextWriter formatted;
        formatted.print("%04x", value);
        EXPECT_EQ(direct.contents(), formatted.contents()) << value;
        TextWriter around;
        write_around_hex4<"\tjnz\t.C", "\n">(around, static_cast<std::uint16_t>(value));
        TextWriter formatted_around;
        formatted_around.print("\tjnz\t.C%04x\n", value);
        EXPECT_EQ(around.contents(), formatted_around.contents()) << value;
    }
}

// Every 16-bit value, as line labels, jumps and constants take them: the
// digits, the sign, and the eight bytes stored at once landing where the
// tail then overwrites them.
TEST(CrLfText, EverySixteenBitNumberAsTheFormatterPrintsIt) {
    TextWriter around;
    TextWriter formatted_around;
    for (int value = -32768; value <= 32767; ++value) {
        const auto number = static_cast<std::int16_t>(value);
        char digits[8];
        const std::size_t length = put_int16_decimal(number, digits);
        ASSERT_EQ(std::string(digits, length), format_text("%d", value)) << value;
        const std::size_t written = write_around_int16<"\tmov\ta,#", "\n\tpush\tacc\n">(around, number);
        EXPECT_EQ(written, format_text("\tmov\ta,#%d\r\n\tpush\tacc\r\n", value).size());
        formatted_around.print("\tmov\ta,#%d\n\tpush\tacc\n", value);
    }
    EXPECT_EQ(around.contents(), formatted_around.contents());
}

// Loop heads take group and depth as "%02x": two digits up to 0xff, then
// as many as the value needs.
TEST(CrLfText, EverySixteenBitValueInAtLeastTwoHexDigits) {
    for (unsigned value = 0; value <= 0xffff; ++value) {
        char digits[4];
        const std::size_t length = put_hex_at_least2(static_cast<std::uint16_t>(value), digits);
        ASSERT_EQ(std::string(digits, length), format_text("%02x", value)) << value;
    }
}

}  // namespace
}  // namespace quillet
