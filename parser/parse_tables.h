// The parser's tables as the table generator writes them (generated
// parse_steps.h): constant arrays compiled into the compiler and used in
// place.
//
// The automaton is one table of steps with a row per state.  A state is
// known by its row, the offset of that row in the table, so that a step is
// one load at the row plus a column and no multiplication.  A row holds, in
// this order:
//  - a column per terminal: what the state does with that look-ahead: shift
//    (the row of the state shifted to), reduce (the rule number; the state's
//    default reduction stands wherever it shifts nothing), accept, or
//    report a syntax error;
//  - the column read while no look-ahead is held: the reduction of a state
//    that reduces without reading a token, else "read a token";
//  - the state's default reduction alone, or the error code, for the
//    recovery from a syntax error;
//  - a column per nonterminal: the row of the state reached after reducing
//    to it (0, the start state's row, where there is none: nothing leads
//    back to the start state).
// A step's code below the first row (row_size) is not a shift: 1 to the last
// rule number reduce, the two after it read a token and accept, and 0 (rule
// 0, the start rule, is never reduced) and any other are a syntax error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "token_codes.h"

namespace quillet {

struct ParseStepLayout {
    // Rule 0, the start rule, is never reduced: its number is the error code.
    static constexpr std::int16_t error_code = 0;

    std::int16_t terminal_count;
    std::int16_t nonterminal_count;
    std::int16_t row_size;
    std::int16_t state_count;
    std::int16_t rule_count;  // with rule 0
    std::int16_t start_row;
    // The state reached after the start symbol, where the end of input is accepted.
    std::int16_t accept_row;

    constexpr std::int16_t no_lookahead_column() const { return terminal_count; }
    constexpr std::int16_t default_column() const { return static_cast<std::int16_t>(terminal_count + 1); }
    constexpr std::int16_t goto_column(int nonterminal) const {
        return static_cast<std::int16_t>(terminal_count + 2 + nonterminal);
    }
    constexpr std::int16_t read_code() const { return rule_count; }
    constexpr std::int16_t accept_code() const { return static_cast<std::int16_t>(rule_count + 1); }
    // Every code from here on is the row of a state shifted to.
    constexpr std::int16_t first_shift() const { return row_size; }
    constexpr std::int16_t row_of(std::size_t state) const { return static_cast<std::int16_t>(state * row_size); }
    constexpr std::size_t state_of(std::int16_t row) const { return static_cast<std::size_t>(row / row_size); }
};

// What a reduction needs of its rule besides the action: how many entries
// it pops and where the state it leads to stands in the row uncovered.
struct RuleShape {
    // single_goto_row where the states reached on the left side differ.
    static constexpr std::int16_t gotos_vary = -1;

    std::uint8_t length;
    std::int16_t goto_column;
    // Whether the right side holds a nonterminal: only an entry pushed by a
    // reduction can hold a saved name (parser_state.h), and a rule of
    // terminals alone pops none.
    bool pops_reduced_entries;
    // The row of the state the left side leads to when every state with a
    // goto on it leads to the same one (a mark used in one place, a line):
    // the reduction then pushes it without looking at the state uncovered.
    std::int16_t single_goto_row;
};

// The automaton as the checker and the tests read it, numbered as the
// table builder numbers it.
struct ParseTableArrays {
    std::size_t state_count;
    std::size_t terminal_count;
    std::size_t nonterminal_count;
    std::size_t rule_count;  // with rule 0, the start rule
    // Per rule: its left side, a nonterminal.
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
