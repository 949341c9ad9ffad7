// The parser's tables as the table generator writes them: constant arrays
// compiled into the compiler and used in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "token_codes.h"

namespace quillet {

struct ParseTableArrays {
    static constexpr std::int16_t none = -1;
    std::int16_t start_state;
    // The state reached after the start symbol, where the end of input is accepted.
    std::int16_t accept_state;
    std::size_t state_count;
    std::size_t terminal_count;
    std::size_t nonterminal_count;
    std::size_t rule_count;  // with rule 0, the start rule
    // shift[state * terminal_count + terminal]: the state shifted to, or none.
    const std::int16_t* shift;
    // go_to[state * nonterminal_count + nonterminal]: the state after a reduction.
    const std::int16_t* go_to;
    // Per state: its default reduction (a rule number) or none, and whether
    // it reduces without reading a token.
    const std::int16_t* reduction;
    const std::uint8_t* reduces_without_lookahead;
    // Per rule: the length of its right side and its left side (a nonterminal).
    const std::uint8_t* rule_length;
    const std::int16_t* rule_lhs;
    // Per token code 0 .. STRAY_BYTE: its terminal.
    const std::int8_t* terminal_of_code;
};

// The generated tables.
extern const ParseTableArrays parse_tables;

// The terminal of a token code (the scanner returns 0 .. STRAY_BYTE); codes
// that no rule uses map to a terminal that no state shifts.
inline int terminal_of(TokenCode code) { return parse_tables.terminal_of_code[code]; }

}  // namespace quillet
