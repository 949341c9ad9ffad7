/*
 * Flattens the automaton into one array of 16-bit steps, a row per state, where a single number
 * tells the engine what to do: a code (reduce by a rule, read, accept, error) or, for a shift or
 * goto, the offset of the target state's row. encode_parse_steps gets the sizes and codes from
 * layout_of first, because each later cell is placed and valued through that layout. It then fills
 * the rows, asking terminal_step for the look-ahead cells, and finally adds one shape per rule
 * with the help of single_goto_rows.
 */
#include "parse_step_encoding.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

namespace quillet {

namespace {

ParseStepLayout layout_of(const Grammar& grammar, const ParseTables& tables) {
    ParseStepLayout layout{};
    layout.terminal_count = static_cast<std::int16_t>(grammar.terminal_count);
    layout.nonterminal_count = static_cast<std::int16_t>(grammar.symbol_names.size()) - layout.terminal_count;
    layout.rule_count = static_cast<std::int16_t>(grammar.rules.size());
    layout.state_count = static_cast<std::int16_t>(tables.states.size());
    // The codes that are not shifts (rules, read, accept) must stay below the
    // first row a shift can lead to, the second one.
    layout.row_size = static_cast<std::int16_t>(
        std::max<int>(layout.goto_column(layout.nonterminal_count), layout.accept_code() + 1));
    // Row offsets are stored as 16-bit steps, so this must pass before row_of is used. With rows
    // of 100 steps, 327 states take 32700 and fit; 328 would take 32800, above 32767.
    if (static_cast<long>(tables.states.size()) * layout.row_size > std::numeric_limits<std::int16_t>::max()) {
        throw GrammarError("grammar: too many states for a state's row to fit 16 bits");
    }
    layout.start_row = layout.row_of(static_cast<std::size_t>(tables.start_state));
    layout.accept_row = layout.row_of(static_cast<std::size_t>(tables.accept_state));
    return layout;
}

// What state `s` does with the terminal `t` as its look-ahead.
std::int16_t terminal_step(const ParseStepLayout& layout, const ParseTables& tables, std::size_t s, std::size_t t) {
    const ParseTables::State& state = tables.states[s];
    const std::int16_t target = state.shift[t];
    // A shift goes before the default reduction, which answers for every terminal the state does
    // not shift. An unexpected token therefore gives the error code only in a state that has no
    // reduction.
    if (target == ParseTables::none) {
        return state.reduction != ParseTables::none ? state.reduction : ParseStepLayout::error_code;
    }
    if (t == 0) {
        // The end of input is shifted only by the start rule, where it is accepted.
        if (static_cast<std::int16_t>(s) != tables.accept_state) {
            throw GrammarError("grammar: state " + std::to_string(s) + " shifts the end of input");
        }
        return layout.accept_code();
    }
    // If the start state is state 0, its row begins at offset 0, and a shift to it would read as a
    // rule number.
    if (target == tables.start_state) {
        throw GrammarError("grammar: a shift leads back to the start state");
    }
    return layout.row_of(static_cast<std::size_t>(target));
}

// Per nonterminal: the row of the one state that every goto on it leads to,
// or RuleShape::gotos_vary.  (A nonterminal with no goto, the start symbol's
// own, leads nowhere a reduction goes.)
std::vector<std::int16_t> single_goto_rows(const ParseStepLayout& layout, const ParseTables& tables) {
    std::vector<std::int16_t> rows(static_cast<std::size_t>(layout.nonterminal_count), RuleShape::gotos_vary);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        std::int16_t target = ParseTables::none;
        bool varies = false;
        for (const ParseTables::State& state : tables.states) {
            const std::int16_t to = n < state.go_to.size() ? state.go_to[n] : ParseTables::none;
            if (to == ParseTables::none) {
                continue;
            }
            // Once set, this stays set: targets 5, none, 5 leave it false and give the row of
            // state 5, while 5, 7, 5 set it at the 7.
            varies = varies || (target != ParseTables::none && to != target);
            target = to;
        }
        if (target != ParseTables::none && !varies) {
            rows[n] = layout.row_of(static_cast<std::size_t>(target));
        }
    }
    return rows;
}

}  // namespace

ParseSteps encode_parse_steps(const Grammar& grammar, const ParseTables& tables) {
    ParseSteps encoded;
    const ParseStepLayout layout = layout_of(grammar, tables);
    encoded.layout = layout;
    // Cells not written below, such as a goto the state lacks, keep the error code.
    encoded.steps.assign(static_cast<std::size_t>(layout.state_count) * static_cast<std::size_t>(layout.row_size),
                         ParseStepLayout::error_code);
    for (std::size_t s = 0; s < tables.states.size(); ++s) {
        const ParseTables::State& state = tables.states[s];
        std::int16_t* row = encoded.steps.data() + layout.row_of(s);
        for (std::size_t t = 0; t < static_cast<std::size_t>(layout.terminal_count); ++t) {
            row[t] = terminal_step(layout, tables, s, t);
        }
        // This column is consulted before a token is there: it either names the rule to reduce at
        // once or asks for a read.
        row[layout.no_lookahead_column()] = state.reduces_without_lookahead ? state.reduction : layout.read_code();
        if (state.reduction != ParseTables::none) {
            row[layout.default_column()] = state.reduction;
        }
        for (std::size_t n = 0; n < state.go_to.size(); ++n) {
            if (state.go_to[n] != ParseTables::none) {
                row[layout.goto_column(static_cast<int>(n))] = layout.row_of(static_cast<std::size_t>(state.go_to[n]));
            }
        }
    }
    const std::vector<std::int16_t> single_rows = single_goto_rows(layout, tables);
    for (const Grammar::Rule& rule : grammar.rules) {
        if (rule.rhs.size() > std::numeric_limits<std::uint8_t>::max()) {
            throw GrammarError("grammar: a right side longer than 255 symbols");
        }
        // True when at least one symbol of the right side is a nonterminal; an empty right side
        // gives false.
        const bool pops_reduced = std::any_of(rule.rhs.begin(), rule.rhs.end(),
                                              [&](int symbol) { return symbol >= grammar.terminal_count; });
        // The left side must be a nonterminal, or this index would be negative. Shapes are
        // appended in rule order, so rule N has its shape at index N.
        const int nonterminal = rule.lhs - grammar.terminal_count;
        encoded.rule_shapes.push_back({static_cast<std::uint8_t>(rule.rhs.size()), layout.goto_column(nonterminal),
                                       pops_reduced, single_rows[static_cast<std::size_t>(nonterminal)]});
    }
    return encoded;
}

}  // namespace quillet
