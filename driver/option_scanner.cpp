/*
 * Reads options one letter per call and turns origin arguments into numbers. The scanner object
 * carries the position between calls: option_index names the current word, and a null
 * option_cursor means that the next call starts a word. When the options are over, option_index
 * stands at the first word left for the caller.
 */
#include "option_scanner.h"

#include <cstring>
#include <limits>

#include "switch_character.h"

namespace quillet {

namespace {

std::int16_t end_of_options(OptionScanner& s) {
    s.option_cursor = nullptr;
    s.option_argument = nullptr;
    return options_over;
}

// The cursor is kept, so after an unknown letter the next call goes on with the following
// character of the same word.
std::int16_t report_option_error(OptionScanner& s, const Console& console) {
    s.option_argument = nullptr;
    console.err("get command line option: Invalid argument\n");
    return option_error;
}

}  // namespace

std::int16_t next_option(OptionScanner& s, int argc, char** argv, const char* letters, const Console& console) {
    if (s.switch_character == 0) {
        s.switch_character = system_switch_character();
    }
    if (s.option_index >= argc) {
        return end_of_options(s);
    }
    if (s.option_cursor == nullptr) {
        const char* word = argv[s.option_index];
        if (word[0] != s.switch_character) {
            return end_of_options(s);
        }
        s.option_cursor = word + 1;
        if (*s.option_cursor == s.switch_character) {
            ++s.option_index;
            return end_of_options(s);
        }
    }
    char letter = *s.option_cursor++;
    // Reached by a lone switch character, or when an unknown letter ended the word; both end the
    // options.
    if (letter == '\0') {
        ++s.option_index;
        return end_of_options(s);
    }
    // A colon in letters only marks an argument, so it must not match as an option.
    const char* described = letter == ':' ? nullptr : std::strchr(letters, letter);
    if (described == nullptr) {
        return report_option_error(s, console);
    }
    // The argument is the rest of the word, as in -c100, or the whole next word, as in -c 100.
    if (described[1] == ':') {
        ++s.option_index;
        if (*s.option_cursor != '\0') {
            s.option_argument = s.option_cursor;
        } else if (s.option_index >= argc) {
            return report_option_error(s, console);
        } else {
            s.option_argument = argv[s.option_index++];
        }
        s.option_cursor = nullptr;
        return letter;
    }
    if (*s.option_cursor == '\0') {
        ++s.option_index;
        s.option_cursor = nullptr;
    }
    s.option_argument = nullptr;
    return letter;
}

std::int32_t origin_value(const char* text) {
    const int base = (text[0] != '\0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    auto digit_of = [base](char c) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
        return d < base ? d : -1;
    };
    // For "0x1F" the prefix is skipped and the digits give 1 * 16 + 15 = 31.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_of(p[2]) >= 0) {
        p += 2;
    }
    // Accumulate with saturation, as a 32-bit strtol does.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<std::int32_t>::min())
                                     : std::numeric_limits<std::int32_t>::max();
    long long magnitude = 0;
    for (int d; (d = digit_of(*p)) >= 0; ++p) {
        magnitude = magnitude * base + d;
        // Clamping at each digit keeps the product within long long however many digits follow;
        // negative numbers get a limit one larger, so -2147483648 is reachable.
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace quillet
