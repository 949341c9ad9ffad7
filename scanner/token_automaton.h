// The scanner's automaton as the table generator writes it: constant arrays
// compiled into the compiler and used in place.  The automaton takes the
// longest match; each accepting state says what its match is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "token_codes.h"

namespace quillet {

// What the scanner does with a match.
enum class TokenAction : std::uint8_t {
    token,      // return `code`
    variable,   // enter the name in the variable table, return VARIABLE
    number,     // set token_value, return NUMBER
    skip,       // white space: drop the match and go on
    character,  // return the character's own code
};

struct TokenAccept {
    TokenAction action = TokenAction::token;
    TokenCode code = 0;
};

struct TokenAutomatonTables {
    static constexpr std::int16_t dead = -1;
    // The start state is the first (the generator checks it), so that the
    // scanner starts each match at a row it knows without a load.
    static constexpr std::size_t start_row = 0;
    std::int16_t start;
    std::size_t state_count;
    // next[state * 256 + byte]: the state reached, or dead.
    const std::int16_t* next;
    // For each state, what a match ending there is; the start state accepts nothing.
    const TokenAccept* accepts;
    // next_row[state * 256 + byte]: the row (state * 256) of the state
    // reached, or dead: the scanner's loop steps from row to row without
    // turning a state into its row on every byte.  Where a state steps to
    // itself (the rest of a name, a number, white space) the entry is its
    // row's complement, so that the loop can take such a run comparing
    // entries, without a step per byte.  The start state, whose row 0 has no
    // complement apart from dead, never steps to itself.
    const std::int16_t* next_row;
    // lone_blank_ends[byte]: 1 where a blank followed by `byte` is a match
    // of white space by itself (the start state's step on a blank accepts
    // white space and has no step on `byte`), which the scanner skips
    // without running the automaton; all 0 if a blank is no such match, and
    // 0 for a zero byte, which may mark the end of the buffered text.
    const std::uint8_t* lone_blank_ends;
    // one_byte_tokens[byte]: the code of the token the byte is by itself
    // whatever follows it, where the start state's step on it leads to a
    // state without steps (an operator, a parenthesis, a stray byte); 0,
    // which is no token's code, for every other byte.
    const TokenCode* one_byte_tokens;

    std::int16_t step(std::int16_t state, unsigned char c) const { return step_in_row(row_of(state), c); }

    // A state's row of `next` (never the dead state's), for a loop that
    // steps from row to row.
    static std::size_t row_of(std::int16_t state) { return static_cast<std::size_t>(state) << 8; }
    static std::size_t state_of(std::size_t row) { return row >> 8; }
    std::int16_t step_in_row(std::size_t row, unsigned char c) const { return next[row | c]; }
    // The row reached from `row` on `c`, or dead.
    std::int16_t row_step(std::size_t row, unsigned char c) const { return next_row[row | c]; }
    // Whether a row_step entry is a step of the row's state to itself.
    static bool stays(std::int16_t entry) { return entry < dead; }
};

// The generated automaton.
extern const TokenAutomatonTables token_automaton_tables;

// The generated arrays that token_automaton_tables points to and the
// scanner's loop reads: at their own fixed addresses, a read costs no load
// of the pointer first.
namespace token_automaton_arrays {
extern const TokenAccept accepts[];
extern const std::int16_t next_row[];
extern const std::uint8_t lone_blank_ends[];
extern const TokenCode one_byte_tokens[];
}  // namespace token_automaton_arrays

// The entries of token_automaton_tables that the scanner's loop reads, from
// the arrays themselves.
struct TokenAutomatonInPlace {
    static std::int16_t row_step(std::size_t row, unsigned char c) { return token_automaton_arrays::next_row[row | c]; }
    static const TokenAccept& accept(std::size_t row) {
        return token_automaton_arrays::accepts[TokenAutomatonTables::state_of(row)];
    }
    static bool lone_blank_ends(unsigned char c) { return token_automaton_arrays::lone_blank_ends[c] != 0; }
    static TokenCode one_byte_token(unsigned char c) { return token_automaton_arrays::one_byte_tokens[c]; }
};

}  // namespace quillet
