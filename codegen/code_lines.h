// Writing whole lines of code to the code stream and telling the pair log
// what the filter will see in them and how many bytes they take.  Every line
// the generator writes goes through one of these (or tells the log itself),
// so that the log sees the lines in the file's order; a line written past
// the log makes its count fall short of the file, and the log is not used.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace code_lines_detail

// Writes the fixed lines `text`.
template <FixedText text>
void put_lines(CodeGenerator& gen) {
    constexpr LineMarkers markers = pair_log_detail::classify_lines(code_lines_detail::source_text<text>());
    write_lines<text>(*gen.code_stream);
    code_lines_detail::note_lines<markers>(gen, crlf_text<text>().size());
}

// Writes the lines `head`, `name` and `tail`: a name in a fixed template.
template <FixedText head, FixedText tail>
void put_around(CodeGenerator& gen, std::string_view name) {
    constexpr LineMarkers markers = code_lines_detail::markers_around<head, tail>();
    write_around<head, tail>(*gen.code_stream, name);
    code_lines_detail::note_lines<markers>(gen, crlf_text<head>().size() + name.size() + crlf_text<tail>().size());
}

// The same with a 16-bit number in decimal.
template <FixedText head, FixedText tail>
void put_around_decimal(CodeGenerator& gen, std::int16_t value) {
    constexpr LineMarkers markers = code_lines_detail::markers_around<head, tail>();
    code_lines_detail::note_lines<markers>(gen, write_around_int16<head, tail>(*gen.code_stream, value));
}

// The same with a number in four hexadecimal digits.
template <FixedText head, FixedText tail>
void put_around_hex4(CodeGenerator& gen, std::uint16_t value) {
    constexpr LineMarkers markers = code_lines_detail::markers_around<head, tail>();
    write_around_hex4<head, tail>(*gen.code_stream, value);
    code_lines_detail::note_lines<markers>(gen, crlf_text<head>().size() + 4 + crlf_text<tail>().size());
}

}  // namespace quillet
