// The tables compiled into the compiler are the ones the constructions give.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic_grammar.h"
#include "grammar.h"
#include "lalr_tables.h"
#include "parse_steps.h"
#include "parse_tables.h"
#include "scanner.h"
#include "token_automaton.h"
#include "token_rules.h"

namespace quillet {
namespace {

// Each state's row, read back as the builder's shifts, gotos and reduction.
TEST(GeneratedTables, ParserStepsMatchAFreshConstruction) {
    const Grammar& grammar = basic_grammar();
    const ParseTables fresh = build_parse_tables(grammar, rules_reduced_before_next_token());
    const ParseStepLayout& layout = parse_step_layout;
    ASSERT_EQ(fresh.states.size(), static_cast<std::size_t>(layout.state_count));
    ASSERT_EQ(grammar.terminal_count, layout.terminal_count);
    ASSERT_EQ(grammar.symbol_names.size(), static_cast<std::size_t>(layout.terminal_count + layout.nonterminal_count));
    ASSERT_EQ(grammar.rules.size(), static_cast<std::size_t>(layout.rule_count));
    ASSERT_EQ(std::size(parse_steps), static_cast<std::size_t>(layout.state_count) * layout.row_size);
    EXPECT_EQ(layout.row_of(static_cast<std::size_t>(fresh.start_state)), layout.start_row);
    EXPECT_EQ(layout.row_of(static_cast<std::size_t>(fresh.accept_state)), layout.accept_row);
    // No code but a shift's reaches the first row.
    EXPECT_GT(layout.first_shift(), layout.accept_code());
    for (std::size_t s = 0; s < fresh.states.size(); ++s) {
        SCOPED_TRACE(::testing::Message() << "state " << s);
        const ParseTables::State& state = fresh.states[s];
        const std::int16_t* row = parse_steps + layout.row_of(s);
        const std::int16_t reduction =
            state.reduction == ParseTables::none ? ParseStepLayout::error_code : state.reduction;
        for (std::size_t t = 0; t < static_cast<std::size_t>(layout.terminal_count); ++t) {
            const std::int16_t code = row[t];
            if (state.shift[t] == ParseTables::none) {
                EXPECT_EQ(code, reduction) << "terminal " << t;
            } else if (t == 0) {
                EXPECT_EQ(static_cast<std::int16_t>(s), fresh.accept_state);
                EXPECT_EQ(code, layout.accept_code());
            } else {
                ASSERT_GE(code, layout.first_shift()) << "terminal " << t;
                EXPECT_EQ(code % layout.row_size, 0) << "terminal " << t;
                EXPECT_EQ(layout.state_of(code), static_cast<std::size_t>(state.shift[t])) << "terminal " << t;
            }
        }
        EXPECT_EQ(row[layout.no_lookahead_column()], state.reduces_without_lookahead ? reduction : layout.read_code());
        EXPECT_EQ(row[layout.default_column()], reduction);
        for (std::size_t n = 0; n < state.go_to.size(); ++n) {
            const std::int16_t code = row[layout.goto_column(static_cast<int>(n))];
            if (state.go_to[n] == ParseTables::none) {
                EXPECT_EQ(code, 0) << "nonterminal " << n;
            } else {
                EXPECT_EQ(code, layout.row_of(static_cast<std::size_t>(state.go_to[n]))) << "nonterminal " << n;
            }
        }
    }
    for (std::size_t r = 0; r < grammar.rules.size(); ++r) {
        SCOPED_TRACE(::testing::Message() << "rule " << r);
        const Grammar::Rule& rule = grammar.rules[r];
        EXPECT_EQ(rule.rhs.size(), rule_shapes[r].length);
        EXPECT_EQ(layout.goto_column(rule.lhs - grammar.terminal_count), rule_shapes[r].goto_column);
        const bool has_nonterminal = std::any_of(rule.rhs.begin(), rule.rhs.end(),
                                                 [&](int symbol) { return symbol >= grammar.terminal_count; });
        EXPECT_EQ(has_nonterminal, rule_shapes[r].pops_reduced_entries);
        // A single goto row is where every goto on the left side leads; else
        // two states lead to different ones.
        std::vector<std::int16_t> targets;
        for (const ParseTables::State& state : fresh.states) {
            const std::int16_t to = state.go_to[static_cast<std::size_t>(rule.lhs - grammar.terminal_count)];
            if (to != ParseTables::none && std::find(targets.begin(), targets.end(), to) == targets.end()) {
                targets.push_back(to);
            }
        }
        if (rule_shapes[r].single_goto_row == RuleShape::gotos_vary) {
            EXPECT_TRUE(targets.size() >= 2 || r == 0);
        } else {
            ASSERT_EQ(targets.size(), 1u);
            EXPECT_EQ(rule_shapes[r].single_goto_row, layout.row_of(static_cast<std::size_t>(targets[0])));
        }
        EXPECT_EQ(rule.lhs - grammar.terminal_count, parse_tables.rule_lhs[r]);
    }
    const std::vector<std::int8_t> terminals_of = terminals_of_codes();
    ASSERT_EQ(terminals_of.size(), static_cast<std::size_t>(STRAY_BYTE) + 1);
    ASSERT_EQ(std::size(parse_terminal_of_code), terminals_of.size());
    for (std::size_t code = 0; code < terminals_of.size(); ++code) {
        EXPECT_EQ(terminals_of[code], parse_terminal_of_code[code]) << "code " << code;
    }
    EXPECT_EQ(parse_tables.terminal_of_code, parse_terminal_of_code);
    EXPECT_EQ(parse_tables.state_count, fresh.states.size());
    EXPECT_EQ(parse_tables.terminal_count, static_cast<std::size_t>(grammar.terminal_count));
    EXPECT_EQ(parse_tables.rule_count, grammar.rules.size());
}

TEST(GeneratedTables, TokenAutomatonMatchesAFreshConstruction) {
    const std::vector<TokenRule>& rules = token_rules();
    const TokenAutomaton fresh = build_token_automaton(rules);
    const TokenAutomatonTables& built_in = token_automaton_tables;
    EXPECT_EQ(fresh.start, built_in.start);
    ASSERT_EQ(fresh.accepting_rule.size(), built_in.state_count);
    // A state has 256 cells, one for each byte value: state 3 on byte 65 is cell 3 * 256 + 65 =
    // 833.
    EXPECT_EQ(fresh.next, std::vector<std::int16_t>(built_in.next, built_in.next + built_in.state_count * 256));
    for (std::size_t s = 0; s < built_in.state_count; ++s) {
        const std::int16_t rule = fresh.accepting_rule[s];
        // A negative value means that no rule accepts here. The `continue` keeps it from being
        // cast to a huge index into `rules` below.
        if (rule < 0) {
            EXPECT_EQ(static_cast<std::int16_t>(s), built_in.start) << "only the start state accepts nothing";
            continue;
        }
        // The fresh automaton names the accepting rule by its index, while the built-in one holds
        // that rule's action and code directly, so the two are compared through `rules`.
        EXPECT_EQ(rules[static_cast<std::size_t>(rule)].action, built_in.accepts[s].action) << "state " << s;
        EXPECT_EQ(rules[static_cast<std::size_t>(rule)].code, built_in.accepts[s].code) << "state " << s;
    }
}

// The scanner steps from row to row: each step must be the automaton's, a
// step of a state to itself written as its row's complement.
TEST(GeneratedTables, RowStepsAreTheAutomatonsSteps) {
    const TokenAutomatonTables& built_in = token_automaton_tables;
    int stays = 0;
    for (std::size_t s = 0; s < built_in.state_count; ++s) {
        const auto state = static_cast<std::int16_t>(s);
        for (int byte = 0; byte < 256; ++byte) {
            const auto c = static_cast<unsigned char>(byte);
            const std::int16_t to = built_in.step(state, c);
            const std::int16_t row = built_in.row_step(TokenAutomatonTables::row_of(state), c);
            if (to == TokenAutomatonTables::dead) {
                ASSERT_EQ(row, TokenAutomatonTables::dead) << "state " << s << " byte " << byte;
            } else if (to == state) {
                ASSERT_TRUE(TokenAutomatonTables::stays(row)) << "state " << s << " byte " << byte;
                ASSERT_EQ(static_cast<std::size_t>(~row), TokenAutomatonTables::row_of(to))
                    << "state " << s << " byte " << byte;
                ++stays;
            } else {
                ASSERT_FALSE(TokenAutomatonTables::stays(row)) << "state " << s << " byte " << byte;
                ASSERT_EQ(static_cast<std::size_t>(row), TokenAutomatonTables::row_of(to))
                    << "state " << s << " byte " << byte;
            }
        }
    }
    // The name state stays on 62 letters and digits, the number state on 10
    // digits, white space on blank, tab and newline.
    EXPECT_EQ(stays, 62 + 10 + 3);
}

// The scanner finds the end of its buffered text where a zero behind it
// stops the match: no state but the start state may step on a zero.
TEST(GeneratedTables, ZeroEndsEveryMatch) {
    const TokenAutomatonTables& built_in = token_automaton_tables;
    for (std::size_t s = 0; s < built_in.state_count; ++s) {
        const auto state = static_cast<std::int16_t>(s);
        if (state != built_in.start) {
            EXPECT_EQ(built_in.step(state, static_cast<unsigned char>(Scanner::end_mark)), TokenAutomatonTables::dead)
                << "state " << s;
        }
    }
    EXPECT_EQ(TokenAutomatonTables::row_of(built_in.start), TokenAutomatonTables::start_row);
}

// The blanks the scanner passes over by themselves: a blank whose state
// accepts white space and dies on the byte behind it.
TEST(GeneratedTables, LoneBlanksAreTheAutomatonsOwnMatches) {
    const TokenAutomatonTables& built_in = token_automaton_tables;
    const std::int16_t blank = built_in.step(built_in.start, ' ');
    ASSERT_NE(blank, TokenAutomatonTables::dead);
    const bool skips = built_in.accepts[static_cast<std::size_t>(blank)].action == TokenAction::skip;
    EXPECT_TRUE(skips) << "a blank is white space";
    int lone = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        const bool ends = skips && byte != 0 && built_in.step(blank, c) == TokenAutomatonTables::dead;
        EXPECT_EQ(built_in.lone_blank_ends[c] != 0, ends) << "byte " << byte;
        lone += ends ? 1 : 0;
    }
    // Blanks, tabs and newlines continue white space; everything else ends
    // it, but a zero is left to the automaton, as it may mark the end of the
    // buffered text.
    EXPECT_EQ(lone, 252);
}

// The bytes that are a token by themselves whatever follows: the
// comparisons and punctuation with their named codes, every other
// character but letters, digits and white space as its own code, and the
// bytes outside the character set as stray bytes.
TEST(GeneratedTables, OneByteTokensAreTheBytesNothingExtends) {
    const TokenAutomatonTables& built_in = token_automaton_tables;
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        TokenCode expected = static_cast<TokenCode>(byte);
        if (letter || digit || c == ' ' || c == '\t' || c == '\n') {
            expected = 0;
        } else if (byte == 0 || byte >= 128) {
            expected = STRAY_BYTE;
        } else {
            switch (c) {
            case '>': expected = GT; break;
            case '<': expected = LT; break;
            case '=': expected = EQ; break;
            case '(': expected = LPAREN; break;
            case ')': expected = RPAREN; break;
            case ',': expected = COMMA; break;
            default: break;
            }
        }
        EXPECT_EQ(built_in.one_byte_tokens[c], expected) << "byte " << byte;
    }
}

// The grammar's rows, as the builder reads them: rule N of the dialect is
// the row N - 1, with its name.
TEST(GeneratedTables, RulesAreNumberedAsTheRowsStand) {
    const Grammar& grammar = basic_grammar();
    for (std::size_t i = 0; i < grammar_rule_count; ++i) {
        EXPECT_EQ(grammar.rules[i + 1].name, grammar_rules[i].name);
        EXPECT_EQ(rule_number(grammar_rules[i].name), static_cast<int>(i) + 1);
        EXPECT_EQ(grammar.symbol_names[static_cast<std::size_t>(grammar.rules[i + 1].lhs)], grammar_rules[i].lhs);
    }
    // Numbers start at 1, so 0 is free to mean an unknown name.
    EXPECT_EQ(rule_number("no such rule"), 0);
}

}  // namespace
}  // namespace quillet
