// Fixed texts converted when the compiler is compiled, and numbers written
// without the formatter, against the text writer and the formatter.
#include "crlf_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace quillet {
namespace {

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
    static_assert(crlf_text<"a\nb\n">() == "a\r\nb\r\n");
}

TEST(CrLfText, NumbersAsTheFormatterPrintsThem) {
    for (long value : {0L, 1L, 9L, 10L, 99L, 100L, 101L, 255L, 999L, 1000L, 9999L, 10000L, 32767L, 65535L, 99999L,
                       100000L, 4294967295L, 4294967296L, LONG_MAX, -1L, -10L, -99L, -100L, -32768L, -4294967296L,
                       LONG_MIN}) {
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

}  // namespace
}  // namespace quillet
