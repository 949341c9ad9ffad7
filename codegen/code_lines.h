// Writing whole lines of code to the code stream and telling the pair log
// what the filter will see in them and how many bytes they take.  Every line
// the generator writes goes through one of these (or tells the log itself),
// so that the log sees the lines in the file's order; a line written past
// the log makes its count fall short of the file, and the log is not used.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "code_generator.h"
#include "crlf_text.h"
#include "pair_log.h"

namespace quillet {

namespace code_lines_detail {

// `head`, a stand-in for the name or number, and `tail` as one text.
template <FixedText head, FixedText tail>
struct Joined {
    static constexpr std::array<char, head.length + 1 + tail.length> chars = [] {
        std::array<char, head.length + 1 + tail.length> joined{};
        for (std::size_t i = 0; i < head.length; ++i) {
            joined[i] = head.chars[i];
        }
        joined[head.length] = 'x';
        for (std::size_t i = 0; i < tail.length; ++i) {
            joined[head.length + 1 + i] = tail.chars[i];
        }
        return joined;
    }();
    static constexpr std::string_view text() { return std::string_view(chars.data(), chars.size()); }
};

template <FixedText text>
constexpr std::string_view source_text() {
    return std::string_view(text.chars, text.length);
}

// Tells the log about the `length` bytes of lines just written.
template <LineMarkers markers>
void note_lines(CodeGenerator& gen, std::size_t length) {
    if constexpr (!markers.first_pops && !markers.holds_entered_free && !markers.holds_after_partner) {
        gen.pair_log.plain_lines(length);
    } else {
        gen.pair_log.lines(markers, length);
    }
}

// The markers of `head`, a name or number, and `tail`.  The lengths of the
// first and the last line are fixed ones: so a first line that may pop, or
// a last line that may be held, must not have the hole.
template <FixedText head, FixedText tail>
constexpr LineMarkers markers_around() {
    const LineMarkers markers = pair_log_detail::classify_lines(Joined<head, tail>::text());
    const std::string_view head_text = source_text<head>();
    const std::string_view tail_text = source_text<tail>();
    const bool hole_in_first_line = pair_log_detail::first_newline(head_text) == head_text.size();
    const bool hole_in_last_line = pair_log_detail::first_newline(tail_text) == tail_text.size() - 1;
    if ((markers.first_pops && hole_in_first_line) ||
        ((markers.holds_entered_free || markers.holds_after_partner) && hole_in_last_line)) {
        throw "the hole stands where the log needs a fixed length";
    }
    return markers;
}

// The rare path of put_in_room: the buffer drained first.  Out of line and
// called last, so that the common path makes no call and keeps no
// registers across one.
template <LineMarkers markers, class Write>
[[gnu::noinline]] void put_after_drain(CodeGenerator& gen, std::size_t room, Write write) {
    TextWriter& out = *gen.code_stream;
    char* const to = out.reserve(room);
    const std::size_t length = write(to);
    out.commit(to + length);
    note_lines<markers>(gen, length);
}

// Runs `write` on room for `room` bytes (at most the buffer's size) in the
// code stream's buffer; it puts its lines there and returns their length,
// of which the log is told.
template <LineMarkers markers, class Write>
inline void put_in_room(CodeGenerator& gen, std::size_t room, Write write) {
    TextWriter& out = *gen.code_stream;
    if (!out.has_room(room)) [[unlikely]] {
        put_after_drain<markers>(gen, room, write);
        return;
    }
    char* const to = out.position();
    const std::size_t length = write(to);
    out.commit(to + length);
    note_lines<markers>(gen, length);
}

// A name longer than room_for_name, through the writer.
template <FixedText head, FixedText tail>
[[gnu::noinline]] void put_around_through_writer(CodeGenerator& gen, std::string_view name) {
    constexpr LineMarkers markers = markers_around<head, tail>();
    write_around<head, tail>(*gen.code_stream, name);
    note_lines<markers>(gen, crlf_text<head>().size() + name.size() + crlf_text<tail>().size());
}
// A number the table of four-digit texts does not hold, by division.
template <FixedText head, FixedText tail>
[[gnu::noinline]] void put_around_by_division(CodeGenerator& gen, std::int16_t value) {
    constexpr LineMarkers markers = markers_around<head, tail>();
    note_lines<markers>(gen, write_around_int16<head, tail>(*gen.code_stream, value));
}

// Names up to this long go through put_in_room; a longer one, rare, through
// the writer.
constexpr std::size_t room_for_name = 32;

// Copies a name of at most room_for_name bytes with a few loads and stores
// that may overlap, and no library call.
inline void copy_name(char* to, std::string_view name) {
    if (name.size() > 16) {
        char head[16];
        char tail[16];
        std::memcpy(head, name.data(), 16);
        std::memcpy(tail, name.data() + name.size() - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + name.size() - 16, tail, 16);
        return;
    }
    byte_scan::copy_short(to, name.data(), name.size());
}

}  // namespace code_lines_detail

// Writes the fixed lines `text`.
template <FixedText text>
void put_lines(CodeGenerator& gen) {
    constexpr LineMarkers markers = pair_log_detail::classify_lines(code_lines_detail::source_text<text>());
    static constexpr std::string_view bytes = crlf_text<text>();
    static_assert(bytes.size() <= TextWriter::buffer_size);
    code_lines_detail::put_in_room<markers>(gen, bytes.size(), [](char* to) {
        std::memcpy(to, bytes.data(), bytes.size());
        return bytes.size();
    });
}

// Writes the lines `head`, `name` and `tail`: a name in a fixed template.
template <FixedText head, FixedText tail>
void put_around(CodeGenerator& gen, std::string_view name) {
    constexpr LineMarkers markers = code_lines_detail::markers_around<head, tail>();
    static constexpr std::string_view before = crlf_text<head>();
    static constexpr std::string_view after = crlf_text<tail>();
    static_assert(before.size() + code_lines_detail::room_for_name + after.size() <= TextWriter::buffer_size);
    if (name.size() > code_lines_detail::room_for_name) [[unlikely]] {
        code_lines_detail::put_around_through_writer<head, tail>(gen, name);
        return;
    }
    code_lines_detail::put_in_room<markers>(gen, before.size() + name.size() + after.size(), [name](char* to) {
        std::memcpy(to, before.data(), before.size());
        code_lines_detail::copy_name(to + before.size(), name);
        std::memcpy(to + before.size() + name.size(), after.data(), after.size());
        return before.size() + name.size() + after.size();
    });
}

// The same with a 16-bit number in decimal.
template <FixedText head, FixedText tail>
void put_around_decimal(CodeGenerator& gen, std::int16_t value) {
    constexpr LineMarkers markers = code_lines_detail::markers_around<head, tail>();
    static constexpr std::string_view before = crlf_text<head>();
    static constexpr std::string_view after = crlf_text<tail>();
    if (value < 0 || value >= 10000) [[unlikely]] {
        code_lines_detail::put_around_by_division<head, tail>(gen, value);
        return;
    }
    code_lines_detail::put_in_room<markers>(gen, before.size() + 4 + after.size(), [value](char* to) {
        std::memcpy(to, before.data(), before.size());
        const std::size_t digits = put_four_digit_decimal(static_cast<std::uint16_t>(value), to + before.size());
        std::memcpy(to + before.size() + digits, after.data(), after.size());
        return before.size() + digits + after.size();
    });
}

// The same with a number in four hexadecimal digits.
template <FixedText head, FixedText tail>
void put_around_hex4(CodeGenerator& gen, std::uint16_t value) {
    constexpr LineMarkers markers = code_lines_detail::markers_around<head, tail>();
    static constexpr std::string_view before = crlf_text<head>();
    static constexpr std::string_view after = crlf_text<tail>();
    code_lines_detail::put_in_room<markers>(gen, before.size() + 4 + after.size(), [value](char* to) {
        std::memcpy(to, before.data(), before.size());
        hex4_digits(value, to + before.size());
        std::memcpy(to + before.size() + 4, after.data(), after.size());
        return before.size() + 4 + after.size();
    });
}

}  // namespace quillet
