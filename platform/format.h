// The printf-style formatting that the output templates are written in, reduced
// to the directives they use (%d, %s, %c, %x with a zero-padded width, the l
// length, %%).  It never consults the locale and allocates nothing, so every
// line of output costs a few character copies.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillet {

class FormatArg {
public:
    FormatArg(int value) : number_(value) {}
    FormatArg(long value) : number_(value) {}
    FormatArg(long long value) : number_(value) {}
    FormatArg(unsigned value) : number_(value) {}
    FormatArg(unsigned long value) : number_(static_cast<long long>(value)) {}
    FormatArg(short value) : number_(value) {}
    FormatArg(unsigned short value) : number_(value) {}
    FormatArg(char value) : number_(static_cast<unsigned char>(value)) {}
    FormatArg(const char* text) : text_(text), is_text_(true) {}
    FormatArg(const std::string& text) : text_(text), is_text_(true) {}
    FormatArg(std::string_view text) : text_(text), is_text_(true) {}

    long long number() const { return number_; }
    std::string_view text() const { return text_; }
    bool is_text() const { return is_text_; }

private:
    long long number_ = 0;
    std::string_view text_;
    bool is_text_ = false;
};

// What a format directive takes: a text for %s, a number for %d, %x and %c.
enum class ArgKind : std::uint8_t { text, number, neither };

template <class T>
constexpr ArgKind arg_kind() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return ArgKind::text;
    } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool>) {
        return ArgKind::number;
    } else {
        return ArgKind::neither;
    }
}

// Whether the directives of `format` take, in order, exactly arguments of
// the kinds given.
constexpr bool format_matches(std::string_view format, const ArgKind* kinds, std::size_t count) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        if (++i == format.size()) {
            return false;
        }
        if (format[i] == '%') {
            continue;
        }
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            ++i;
        }
        while (i < format.size() && format[i] == 'l') {
            ++i;
        }
        if (i == format.size() || next == count) {
            return false;
        }
        const char directive = format[i];
        const ArgKind wanted = directive == 's' ? ArgKind::text
                               : (directive == 'd' || directive == 'x' || directive == 'c') ? ArgKind::number
                                                                                            : ArgKind::neither;
        if (wanted == ArgKind::neither || kinds[next++] != wanted) {
            return false;
        }
    }
    return next == count;
}

template <class... Args>
constexpr bool format_matches(std::string_view format) {
    constexpr ArgKind kinds[] = {arg_kind<Args>()..., ArgKind::neither};
    return format_matches(format, kinds, sizeof...(Args));
}

// Called only when a template and its arguments disagree; being no constant
// expression, it makes that a compile error.
void format_directives_do_not_match_the_arguments();

// A format template checked against the types of its arguments while compiling.
template <class... Args>
class FormatString {
public:
    template <class Text>
        requires std::convertible_to<const Text&, const char*>
    consteval FormatString(const Text& text) : text_(text) {
        if (!format_matches<Args...>(text_)) {
            format_directives_do_not_match_the_arguments();
        }
    }
    const char* get() const { return text_; }

private:
    const char* text_;
};

template <class... Args>
using CheckedFormat = FormatString<std::type_identity_t<Args>...>;

// Writes the digits of `value` in `base` (10 or 16, lower case) into the end
// of `buffer`, padded with zeros to `width`; returns the first digit.
char* format_digits(unsigned long long value, unsigned base, int width, char* buffer_end);

// Expands `format` with `args` into `sink`, which offers put(char) and
// write(std::string_view).  A %s stops at the text's first zero byte, as a C
// string would.
template <class Sink>
void format_into(Sink& sink, const char* format, const FormatArg* args) {
    const char* run = format;
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            ++p;
            continue;
        }
        sink.write(std::string_view(run, static_cast<std::size_t>(p - run)));
        ++p;
        if (*p == '%') {
            sink.put('%');
            run = ++p;
            continue;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p++ - '0');
        }
        while (*p == 'l') {
            ++p;
        }
        const FormatArg& arg = *args++;
        char digits[32];
        char* end = digits + sizeof digits;
        switch (*p) {
        case 's': {
            std::string_view text = arg.text();
            std::size_t zero = text.find('\0');
            sink.write(zero == std::string_view::npos ? text : text.substr(0, zero));
            break;
        }
        case 'c':
            sink.put(static_cast<char>(arg.number()));
            break;
        case 'd': {
            long long value = arg.number();
            unsigned long long magnitude =
                value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
            char* first = format_digits(magnitude, 10, width, end);
            if (value < 0) {
                *--first = '-';
            }
            sink.write(std::string_view(first, static_cast<std::size_t>(end - first)));
            break;
        }
        case 'x': {
            // As printf reads an int or a long of 32 bits: a negative value
            // shows as its two's complement.
            auto value = static_cast<std::uint32_t>(arg.number());
            char* first = format_digits(value, 16, width, end);
            sink.write(std::string_view(first, static_cast<std::size_t>(end - first)));
            break;
        }
        default:
            break;
        }
        if (*p != '\0') {
            ++p;
        }
        run = p;
    }
    sink.write(std::string_view(run, static_cast<std::size_t>(p - run)));
}

// A sink that collects into a string (console messages).
struct StringSink {
    std::string& out;
    void put(char c) { out.push_back(c); }
    void write(std::string_view text) { out.append(text); }
};

template <class... Args>
std::string format_text(CheckedFormat<Args...> format, const Args&... args) {
    std::string out;
    StringSink sink{out};
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    format_into(sink, format.get(), list);
    return out;
}

}  // namespace quillet
