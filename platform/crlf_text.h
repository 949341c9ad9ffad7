// Fixed output texts stored as they will stand in the file: each newline of
// the literal becomes CR LF when the compiler is compiled, so writing one is
// a single copy.  Numbers are written without the formatter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text_file.h"

namespace quillet {

template <std::size_t N>
struct FixedText {
    char chars[N] = {};
    consteval FixedText(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            chars[i] = text[i];
        }
    }
    static constexpr std::size_t length = N - 1;
};

namespace crlf_detail {

template <FixedText text>
consteval std::size_t converted_length() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.length; ++i) {
        n += text.chars[i] == '\n' ? 2 : 1;
    }
    return n;
}

template <FixedText text>
struct Converted {
    char bytes[converted_length<text>() + 1] = {};
    consteval Converted() {
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.length; ++i) {
            if (text.chars[i] == '\n') {
                bytes[n++] = '\r';
            }
            bytes[n++] = text.chars[i];
        }
    }
};

template <FixedText text>
inline constexpr Converted<text> converted{};

}  // namespace crlf_detail

// The literal `text` as it stands in the file.
template <FixedText text>
constexpr std::string_view crlf_text() {
    return std::string_view(crlf_detail::converted<text>.bytes, crlf_detail::converted_length<text>());
}

// Writes the literal `text` with CR LF line ends.
template <FixedText text>
void write_lines(TextWriter& out) {
    out.write_bytes(crlf_text<text>());
}

// Writes `head`, `middle` and `tail` as one line: a name between two fixed texts.
template <FixedText head, FixedText tail>
void write_around(TextWriter& out, std::string_view middle) {
    constexpr std::string_view before = crlf_text<head>();
    constexpr std::string_view after = crlf_text<tail>();
    const std::size_t length = before.size() + middle.size() + after.size();
    if (length > TextWriter::buffer_size) {
        out.write_bytes(before);
        out.write_bytes(middle);
        out.write_bytes(after);
        return;
    }
    char* to = out.reserve(length);
    std::memcpy(to, before.data(), before.size());
    byte_scan::copy_short(to + before.size(), middle.data(), middle.size());
    std::memcpy(to + before.size() + middle.size(), after.data(), after.size());
    out.commit(to + length);
}

namespace crlf_detail {

// "00" to "99": two digits per division.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <class Unsigned>
char* digits_backwards(Unsigned magnitude, char* first) {
    while (magnitude >= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100);
        magnitude /= 100;
        first -= 2;
        std::memcpy(first, digit_pairs + 2 * pair, 2);
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, digit_pairs + 2 * static_cast<std::size_t>(magnitude), 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    return first;
}

}  // namespace crlf_detail

// The decimal digits of `value` ("%d") written backwards from `end`, which
// has room for 21 characters before it; returns the first.
inline char* decimal_digits(long value, char* end) {
    const unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Line numbers and constants fit 32 bits, whose division is cheaper.
    char* first = magnitude <= 0xffffffffUL ? crlf_detail::digits_backwards(static_cast<std::uint32_t>(magnitude), end)
                                            : crlf_detail::digits_backwards(magnitude, end);
    if (value < 0) {
        *--first = '-';
    }
    return first;
}

namespace crlf_detail {

// "0" to "9999", each with zeros behind its digits, and how many digits it
// has.  Line numbers and constants almost always fall here, and a table read
// is far cheaper than the divisions that find the digits.
struct FourDigits {
    char digits[4];
    std::uint8_t length;
};

consteval std::array<FourDigits, 10000> make_four_digit_table() {
    std::array<FourDigits, 10000> table{};
    for (int value = 0; value < 10000; ++value) {
        char backwards[4] = {};
        int count = 0;
        for (int rest = value; count == 0 || rest != 0; rest /= 10) {
            backwards[count++] = static_cast<char>('0' + rest % 10);
        }
        FourDigits& entry = table[static_cast<std::size_t>(value)];
        for (int i = 0; i < count; ++i) {
            entry.digits[i] = backwards[count - 1 - i];
        }
        entry.length = static_cast<std::uint8_t>(count);
    }
    return table;
}

inline constexpr std::array<FourDigits, 10000> four_digit_table = make_four_digit_table();

}  // namespace crlf_detail

// The "%d" text of `value`, below 10000, put at `to`, which must have room
// for four; returns its length.
inline std::size_t put_four_digit_decimal(std::uint16_t value, char* to) {
    const crlf_detail::FourDigits& entry = crlf_detail::four_digit_table[value];
    std::memcpy(to, entry.digits, 4);
    return entry.length;
}

// The "%d" text of a 16-bit value (at most six characters) put at `to`,
// which must have room for eight; returns its length.
inline std::size_t put_int16_decimal(std::int16_t value, char* to) {
    if (value >= 0 && value < 10000) {
        return put_four_digit_decimal(static_cast<std::uint16_t>(value), to);
    }
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* first = decimal_digits(value, end);
    const auto count = static_cast<std::size_t>(end - first);
    std::memcpy(to, first, count);
    return count;
}

// Writes `value` in decimal ("%d").
inline void write_decimal(TextWriter& out, long value) {
    char digits[24];
    char* end = digits + sizeof digits;
    const char* first = decimal_digits(value, end);
    out.write_bytes(first, static_cast<std::size_t>(end - first));
}

// The four lower-case hexadecimal digits of `value` ("%04x").
inline void hex4_digits(std::uint16_t value, char* to) {
    to[0] = "0123456789abcdef"[value >> 12];
    to[1] = "0123456789abcdef"[(value >> 8) & 15];
    to[2] = "0123456789abcdef"[(value >> 4) & 15];
    to[3] = "0123456789abcdef"[value & 15];
}

// The "%02x" text of `value` (two to four lower-case digits) put at `to`,
// which must have room for four; returns its length.
inline std::size_t put_hex_at_least2(std::uint16_t value, char* to) {
    const std::size_t count = value > 0xfff ? 4 : value > 0xff ? 3 : 2;
    for (std::size_t i = count; i-- != 0; value = static_cast<std::uint16_t>(value >> 4)) {
        to[i] = "0123456789abcdef"[value & 15];
    }
    return count;
}

// Writes `value` as four lower-case hexadecimal digits ("%04x").
inline void write_hex4(TextWriter& out, std::uint16_t value) {
    char digits[4];
    hex4_digits(value, digits);
    out.write_bytes(digits, 4);
}

// Writes `head`, `value` in decimal and `tail` as one piece: a line label,
// a jump to a line, a constant.  Room for all of it is taken at once.
// Returns the number of bytes written.
template <FixedText head, FixedText tail>
std::size_t write_around_decimal(TextWriter& out, long value) {
    constexpr std::string_view before = crlf_text<head>();
    constexpr std::string_view after = crlf_text<tail>();
    static_assert(before.size() + 24 + after.size() <= TextWriter::buffer_size);
    char digits[24];
    char* end = digits + sizeof digits;
    const char* first = decimal_digits(value, end);
    const auto count = static_cast<std::size_t>(end - first);
    char* to = out.reserve(before.size() + sizeof digits + after.size());
    std::memcpy(to, before.data(), before.size());
    byte_scan::copy_short(to + before.size(), first, count);
    std::memcpy(to + before.size() + count, after.data(), after.size());
    out.commit(to + before.size() + count + after.size());
    return before.size() + count + after.size();
}

// The same for a 16-bit value: a line label, a jump to a line, a constant.
template <FixedText head, FixedText tail>
std::size_t write_around_int16(TextWriter& out, std::int16_t value) {
    constexpr std::string_view before = crlf_text<head>();
    constexpr std::string_view after = crlf_text<tail>();
    static_assert(before.size() + 8 + after.size() <= TextWriter::buffer_size);
    char* to = out.reserve(before.size() + 8 + after.size());
    std::memcpy(to, before.data(), before.size());
    const std::size_t count = put_int16_decimal(value, to + before.size());
    std::memcpy(to + before.size() + count, after.data(), after.size());
    out.commit(to + before.size() + count + after.size());
    return before.size() + count + after.size();
}

// Writes `head`, `value` as four hexadecimal digits and `tail` as one piece:
// an internal label or a jump to one.
template <FixedText head, FixedText tail>
void write_around_hex4(TextWriter& out, std::uint16_t value) {
    constexpr std::string_view before = crlf_text<head>();
    constexpr std::string_view after = crlf_text<tail>();
    static_assert(before.size() + 4 + after.size() <= TextWriter::buffer_size);
    char* to = out.reserve(before.size() + 4 + after.size());
    std::memcpy(to, before.data(), before.size());
    hex4_digits(value, to + before.size());
    std::memcpy(to + before.size() + 4, after.data(), after.size());
    out.commit(to + before.size() + 4 + after.size());
}

}  // namespace quillet
