// The tables compiled into the compiler are the ones the constructions give.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "basic_grammar.h"
#include "grammar.h"
#include "lalr_tables.h"
#include "parse_tables.h"
#include "scanner.h"
#include "token_automaton.h"
#include "token_rules.h"

namespace quillet {
namespace {

TEST(GeneratedTables, ParserTablesMatchAFreshConstruction) {
    const Grammar& grammar = basic_grammar();
    const ParseTables fresh = build_parse_tables(grammar, rules_reduced_before_next_token());
    const ParseTableArrays& built_in = parse_tables;
    ASSERT_EQ(fresh.states.size(), built_in.state_count);
    EXPECT_EQ(fresh.start_state, built_in.start_state);
    EXPECT_EQ(fresh.accept_state, built_in.accept_state);
    const std::size_t terminals = built_in.terminal_count;
    const std::size_t nonterminals = built_in.nonterminal_count;
    ASSERT_EQ(terminals, static_cast<std::size_t>(grammar.terminal_count));
    ASSERT_EQ(terminals + nonterminals, grammar.symbol_names.size());
    for (std::size_t s = 0; s < fresh.states.size(); ++s) {
        const auto& state = fresh.states[s];
        EXPECT_EQ(state.shift, std::vector<std::int16_t>(built_in.shift + s * terminals,
                                                          built_in.shift + (s + 1) * terminals))
            << "state " << s;
        EXPECT_EQ(state.go_to, std::vector<std::int16_t>(built_in.go_to + s * nonterminals,
                                                          built_in.go_to + (s + 1) * nonterminals))
            << "state " << s;
        EXPECT_EQ(state.reduction, built_in.reduction[s]) << "state " << s;
        EXPECT_EQ(state.reduces_without_lookahead, built_in.reduces_without_lookahead[s] != 0) << "state " << s;
    }
    ASSERT_EQ(grammar.rules.size(), built_in.rule_count);
    ASSERT_EQ(grammar.rules.size(), grammar_rule_count + 1);
    for (std::size_t r = 0; r < grammar.rules.size(); ++r) {
        EXPECT_EQ(grammar.rules[r].rhs.size(), built_in.rule_length[r]) << "rule " << r;
        EXPECT_EQ(grammar.rules[r].lhs - grammar.terminal_count, built_in.rule_lhs[r]) << "rule " << r;
    }
    const std::vector<std::int8_t> terminals_of = terminals_of_codes();
    ASSERT_EQ(terminals_of.size(), static_cast<std::size_t>(STRAY_BYTE) + 1);
    for (std::size_t code = 0; code < terminals_of.size(); ++code) {
        EXPECT_EQ(terminals_of[code], built_in.terminal_of_code[code]) << "code " << code;
    }
}

TEST(GeneratedTables, TokenAutomatonMatchesAFreshConstruction) {
    const std::vector<TokenRule>& rules = token_rules();
    const TokenAutomaton fresh = build_token_automaton(rules);
    const TokenAutomatonTables& built_in = token_automaton_tables;
    EXPECT_EQ(fresh.start, built_in.start);
    ASSERT_EQ(fresh.accepting_rule.size(), built_in.state_count);
    EXPECT_EQ(fresh.next, std::vector<std::int16_t>(built_in.next, built_in.next + built_in.state_count * 256));
    for (std::size_t s = 0; s < built_in.state_count; ++s) {
        const std::int16_t rule = fresh.accepting_rule[s];
        if (rule < 0) {
            EXPECT_EQ(static_cast<std::int16_t>(s), built_in.start) << "only the start state accepts nothing";
            continue;
        }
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
    EXPECT_EQ(rule_number("no such rule"), 0);
}

}  // namespace
}  // namespace quillet
