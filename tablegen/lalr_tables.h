// LALR(1) parse tables built from a grammar: the LR(0) item sets, their
// LALR(1) look-aheads, shift/reduce choices settled by operator precedence,
// and a single default reduction per state.  The construction checks its
// result and throws GrammarError instead of returning a doubtful table.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet {

enum class Associativity : std::uint8_t { none, left, right };

struct Grammar {
    struct Rule {
        int lhs = 0;
        std::vector<int> rhs;
        int precedence = 0;  // 0: that of the last terminal in rhs that has one
        std::string name = "";  // for messages; may be empty
    };
    // Symbols 0 .. terminal_count - 1 are terminals, symbol 0 the end of input;
    // the rest are nonterminals.
    int terminal_count = 0;
    std::vector<std::string> symbol_names;
    std::vector<int> terminal_precedence;  // per terminal, 0 = none
    std::vector<Associativity> terminal_associativity;
    // rules[0] is the augmented rule: accept -> start-symbol end-of-input.
    std::vector<Rule> rules;
};

struct GrammarError : std::logic_error {
    using std::logic_error::logic_error;
};

struct ParseTables {
    static constexpr std::int16_t none = -1;
    struct State {
        std::vector<std::int16_t> shift;    // per terminal: target state or none
        std::vector<std::int16_t> go_to;    // per nonterminal (symbol - terminal_count)
        std::int16_t reduction = none;      // the default reduction (rule index)
        bool reduces_without_lookahead = false;
    };
    std::vector<State> states;
    std::int16_t start_state = 0;
    // The state reached after the start symbol, where the end of input is accepted.
    std::int16_t accept_state = 0;
};

// Builds the tables of `grammar`.  Every state completing one of the rules in
// `reduce_without_lookahead` must reduce it without reading a token.
ParseTables build_parse_tables(const Grammar& grammar, const std::vector<int>& reduce_without_lookahead);

}  // namespace quillet
