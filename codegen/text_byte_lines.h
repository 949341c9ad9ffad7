// The ".db" line that stores one byte of a TITLE text, as it stands in the
// output file: "\t.db\t%d", then "\t\t; %c" for a letter or digit, then CR LF.
// The 256 lines are made when the compiler is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quillet {

struct TextByteLine {
    char text[16] = {};  // the line, padded with zeros
    unsigned char length = 0;
};

namespace text_byte_detail {

constexpr bool is_letter_or_digit(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr TextByteLine make_line(int value) {
    TextByteLine line;
    auto put = [&line](char c) { line.text[line.length++] = c; };
    for (char c : {'\t', '.', 'd', 'b', '\t'}) {
        put(c);
    }
    if (value < 0) {
        put('-');
    }
    const int magnitude = value < 0 ? -value : value;
    if (magnitude >= 100) {
        put(static_cast<char>('0' + magnitude / 100));
    }
    if (magnitude >= 10) {
        put(static_cast<char>('0' + magnitude / 10 % 10));
    }
    put(static_cast<char>('0' + magnitude % 10));
    if (is_letter_or_digit(value)) {
        for (char c : {'\t', '\t', ';', ' ', static_cast<char>(value)}) {
            put(c);
        }
    }
    put('\r');
    put('\n');
    return line;
}

constexpr std::array<TextByteLine, 256> make_lines() {
    std::array<TextByteLine, 256> lines{};
    for (int i = 0; i < 256; ++i) {
        lines[static_cast<std::size_t>(i)] = make_line(i < 128 ? i : i - 256);
    }
    return lines;
}

}  // namespace text_byte_detail

// Indexed by the byte (its signed value modulo 256).
inline constexpr std::array<TextByteLine, 256> text_byte_lines = text_byte_detail::make_lines();

inline const TextByteLine& text_byte_line(int byte) { return text_byte_lines[static_cast<std::size_t>(byte & 0xff)]; }

}  // namespace quillet
