// The command-line option scanner: options introduced by the switch
// character, each letter possibly followed by its argument in the same word
// or in the next one.
#pragma once

#include <cstdint>

#include "console.h"

namespace quillet {

// The options the compiler takes: c, d and l, each with an argument.
constexpr const char* option_letters = "c:d:l:";

constexpr std::int16_t option_error = '?';
constexpr std::int16_t options_over = -1;

struct OptionScanner {
    std::int16_t option_index = 1;
    const char* option_cursor = nullptr;
    char switch_character = 0;  // asked of the system at the first call
    const char* option_argument = nullptr;
};

// The next option letter (option_argument holds its argument), option_error,
// or options_over.
std::int16_t next_option(OptionScanner& scanner, int argc, char** argv, const char* letters, const Console& console);

// The value of an origin argument: decimal, or hexadecimal when its second
// character is x or X; leading white space, a sign and a 0x prefix allowed;
// stops at the first non-digit; saturates at the 32-bit limits.
std::int32_t origin_value(const char* text);

}  // namespace quillet
