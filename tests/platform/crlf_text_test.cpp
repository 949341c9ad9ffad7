// Fixed texts converted when the compiler is compiled, and numbers written
// without the formatter, against the text writer and the formatter.
#include "crlf_text.h"

#include <gtest/gtest.h>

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
    // The values sit where the number of digits changes (9 and 10, 99 and 100) and at the signed
    // 16-bit limits; -32768 has a magnitude that a signed 16-bit number cannot hold.
    for (long value : {0L, 1L, 9L, 10L, 99L, 100L, 255L, 9999L, 32767L, -1L, -32768L}) {
        TextWriter direct;
        write_decimal(direct, value);
        TextWriter formatted;
        formatted.print("%d", value);
        EXPECT_EQ(direct.contents(), formatted.contents()) << value;
    }
    // All values fit 16 bits, so the cast below loses nothing. Short ones need leading zeros: 0xf
    // must come out as 000f.
    for (unsigned value : {0U, 1U, 0xfU, 0x10U, 0xabcU, 0x1234U, 0xffffU}) {
        TextWriter direct;
        write_hex4(direct, static_cast<std::uint16_t>(value));
        TextWriter formatted;
        formatted.print("%04x", value);
        EXPECT_EQ(direct.contents(), formatted.contents()) << value;
    }
}

}  // namespace
}  // namespace quillet
