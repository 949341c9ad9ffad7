// The lexical rules in their order of priority and the deterministic
// automaton built from them.  The automaton takes the longest match; among the
// rules matching it, the one listed first wins.  Letters match in either case.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "token_automaton.h"
#include "token_codes.h"

namespace quillet {

using CharSet = std::bitset<256>;

enum class Repeat : std::uint8_t { once, zero_or_more, one_or_more };

struct PatternElement {
    CharSet chars;
    Repeat repeat = Repeat::once;
};

struct TokenRule {
    std::vector<PatternElement> pattern;
    TokenAction action = TokenAction::token;
    TokenCode code = 0;
};

// The rules, in priority order (index 0 is the first rule).
const std::vector<TokenRule>& token_rules();

struct TokenAutomaton {
    static constexpr std::int16_t dead = -1;
    std::int16_t start = 0;
    // next[state * 256 + byte]: the state reached, or dead.
    std::vector<std::int16_t> next;
    // For each state the index of the rule it accepts, or -1.
    std::vector<std::int16_t> accepting_rule;

    std::int16_t step(std::int16_t state, unsigned char c) const {
        return next[static_cast<std::size_t>(state) * 256 + c];
    }
};

// Subset construction over the rules' patterns.  Throws std::logic_error when
// a state on the way to a token does not itself accept, since the scanner
// backs up by no more than one character.
TokenAutomaton build_token_automaton(const std::vector<TokenRule>& rules);

}  // namespace quillet
