// The precomputed .db lines of TITLE bytes against the formatted line they
// replace, for every byte.
#include "text_byte_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "format.h"
#include "test_text.h"

namespace quillet {
namespace {

TEST(TextByteLines, EveryByteAsTheFormatterWritesIt) {
    for (int byte = -128; byte < 128; ++byte) {
        const bool letter_or_digit =
            (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        std::string expected = format_text("\t.db\t%d", byte);
        if (letter_or_digit) {
            expected += format_text("\t\t; %c", static_cast<char>(byte));
        }
        expected = quillet_test::crlf(expected + "\n");
        const TextByteLine& line = text_byte_line(byte);
        EXPECT_EQ(std::string(line.text, line.length), expected) << byte;
        // The same line for the byte's unsigned value.
        EXPECT_EQ(&text_byte_line(byte & 0xff), &line) << byte;
        EXPECT_LE(line.length, sizeof line.text);
    }
}

}  // namespace
}  // namespace quillet
