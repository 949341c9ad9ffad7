// The LALR(1) table builder refuses what it cannot build faithfully: a
// conflict that precedence does not settle, two reductions in one state, and
// a state that should reduce without a look-ahead but has a shift left.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic_grammar.h"
#include "grammar.h"
#include "lalr_tables.h"
#include "parse_step_encoding.h"
#include "parse_steps.h"
#include "parse_tables.h"

namespace quillet::test {
namespace {

// A small grammar written as text: terminals first, rules "lhs : a b c".
// Rule 0 is the augmented start rule; the rules added follow from 1.
class ToyGrammar {
public:
    ToyGrammar(std::vector<std::string> terminals, const std::string& start) {
        symbol("$end");
        for (const std::string& t : terminals) {
            symbol(t);
        }
        grammar_.terminal_count = static_cast<int>(grammar_.symbol_names.size());
        grammar_.terminal_precedence.assign(static_cast<std::size_t>(grammar_.terminal_count), 0);
        grammar_.terminal_associativity.assign(static_cast<std::size_t>(grammar_.terminal_count),
                                               Associativity::none);
        grammar_.rules.push_back({symbol("$accept"), {symbol(start), 0}, 0});
    }

    ToyGrammar& rule(const std::string& lhs, const std::string& rhs) {
        Grammar::Rule r;
        r.lhs = symbol(lhs);
        std::istringstream words(rhs);
        for (std::string word; words >> word;) {
            r.rhs.push_back(symbol(word));
        }
        grammar_.rules.push_back(std::move(r));
        return *this;
    }

    ToyGrammar& precedence(const std::string& terminal, int level, Associativity associativity) {
        auto t = static_cast<std::size_t>(ids_.at(terminal));
        grammar_.terminal_precedence[t] = level;
        grammar_.terminal_associativity[t] = associativity;
        return *this;
    }

    const Grammar& grammar() const { return grammar_; }

private:
    int symbol(const std::string& name) {
        auto found = ids_.find(name);
        if (found != ids_.end()) {
            return found->second;
        }
        int id = static_cast<int>(grammar_.symbol_names.size());
        ids_.emplace(name, id);
        grammar_.symbol_names.push_back(name);
        return id;
    }

    Grammar grammar_;
    std::map<std::string, int> ids_;
};

// E -> E + E | id: ambiguous unless '+' has an associativity.
ToyGrammar sum_grammar() { return ToyGrammar({"+", "id"}, "E").rule("E", "E + E").rule("E", "id"); }

// Whether some state reduces `rule` without reading a token.
bool reduced_without_lookahead(const ParseTables& tables, int rule) {
    for (const auto& state : tables.states) {
        if (state.reduction == rule && state.reduces_without_lookahead) {
            return true;
        }
    }
    return false;
}

TEST(ParseTableChecks, UnsettledShiftReduceConflictIsRefused) {
    EXPECT_THROW(build_parse_tables(sum_grammar().grammar(), {}), GrammarError);
}

// Left associativity reduces E + E before another '+', leaving the state no
// shift; right associativity keeps the shift.
TEST(ParseTableChecks, AssociativitySettlesTheConflict) {
    ToyGrammar left = sum_grammar();
    left.precedence("+", 1, Associativity::left);
    ParseTables left_tables = build_parse_tables(left.grammar(), {});
    EXPECT_TRUE(reduced_without_lookahead(left_tables, 1));

    ToyGrammar right = sum_grammar();
    right.precedence("+", 1, Associativity::right);
    ParseTables right_tables = build_parse_tables(right.grammar(), {});
    EXPECT_FALSE(reduced_without_lookahead(right_tables, 1));
}

TEST(ParseTableChecks, TwoReductionsInOneStateAreRefused) {
    ToyGrammar toy({"id"}, "S");
    toy.rule("S", "A").rule("S", "B").rule("A", "id").rule("B", "id");
    EXPECT_THROW(build_parse_tables(toy.grammar(), {}), GrammarError);
}

// S -> id | id + : the state after id must look at the next token to choose.
TEST(ParseTableChecks, RuleThatNeedsALookaheadCannotBeListedAsNeedingNone) {
    ToyGrammar toy({"+", "id"}, "S");
    toy.rule("S", "id").rule("S", "id +");
    EXPECT_THROW(build_parse_tables(toy.grammar(), {1}), GrammarError);
    EXPECT_NO_THROW(build_parse_tables(toy.grammar(), {}));
    ParseTables tables = build_parse_tables(toy.grammar(), {2});
    EXPECT_TRUE(reduced_without_lookahead(tables, 2));
    EXPECT_FALSE(reduced_without_lookahead(tables, 1));
}

// The step rows of S -> id + S | id, worked out by hand from its automaton.
// Symbols: $end '+' id, then $accept S; rules 0 ($accept -> S $end) to 2.
// The builder numbers the states as it finds them: 0 the start, 1 after id
// (shift '+', else reduce rule 2), 2 after S (accept at the end of input),
// 3 after id '+', 4 after S $end (nothing left to do), 5 after id '+' S
// (reduce rule 1 without reading).  A row has 7 columns: 3 terminals, the
// one read without a look-ahead, the default reduction, 2 gotos; with 3
// rules, read is code 3 and accept code 4, both below the first row.
TEST(ParseStepEncoding, RowsOfASmallGrammar) {
    ToyGrammar toy({"+", "id"}, "S");
    toy.rule("S", "id + S").rule("S", "id");
    const ParseTables tables = build_parse_tables(toy.grammar(), {1});
    ASSERT_EQ(tables.states.size(), 6u);
    const ParseSteps encoded = encode_parse_steps(toy.grammar(), tables);
    EXPECT_EQ(encoded.layout.row_size, 7);
    EXPECT_EQ(encoded.layout.start_row, 0);
    EXPECT_EQ(encoded.layout.accept_row, 14);
    const std::vector<std::int16_t> expected = {
        // $end '+' id  none default $accept S
        0, 0, 7, 3, 0, 0, 14,   // 0: shift id to 1, goto 2 on S
        2, 21, 2, 3, 2, 0, 0,   // 1: shift '+' to 3, else reduce rule 2
        4, 0, 0, 3, 0, 0, 0,    // 2: accept at the end of input
        0, 0, 7, 3, 0, 0, 35,   // 3: shift id to 1, goto 5 on S
        0, 0, 0, 3, 0, 0, 0,    // 4: errors only
        1, 1, 1, 1, 1, 0, 0,    // 5: reduce rule 1 without reading
    };
    EXPECT_EQ(encoded.steps, expected);
    ASSERT_EQ(encoded.rule_shapes.size(), 3u);
    EXPECT_EQ(encoded.rule_shapes[1].length, 3);
    EXPECT_EQ(encoded.rule_shapes[1].goto_column, 6);
    EXPECT_TRUE(encoded.rule_shapes[1].pops_reduced_entries);
    EXPECT_EQ(encoded.rule_shapes[2].length, 1);
    EXPECT_EQ(encoded.rule_shapes[2].goto_column, 6);
    EXPECT_FALSE(encoded.rule_shapes[2].pops_reduced_entries);
    // S leads from state 0 to 2 and from state 3 to 5: a reduction to it
    // looks at the state it uncovers.
    EXPECT_EQ(encoded.rule_shapes[1].single_goto_row, RuleShape::gotos_vary);
    EXPECT_EQ(encoded.rule_shapes[2].single_goto_row, RuleShape::gotos_vary);
}

// S -> M id, M -> (empty): each nonterminal has one goto, from the start
// state.  Symbols: $end id, then $accept S M; states 0 the start, 1 after
// S, 2 after M, 3 after S $end, 4 after M id; rows of 7 columns (2
// terminals, the one read without a look-ahead, the default reduction, 3
// gotos).
TEST(ParseStepEncoding, NonterminalsWithOneGotoTargetNameItsRow) {
    ToyGrammar toy({"id"}, "S");
    toy.rule("S", "M id").rule("M", "");
    const ParseTables tables = build_parse_tables(toy.grammar(), {});
    ASSERT_EQ(tables.states.size(), 5u);
    const ParseSteps encoded = encode_parse_steps(toy.grammar(), tables);
    ASSERT_EQ(encoded.layout.row_size, 7);
    ASSERT_EQ(encoded.rule_shapes.size(), 3u);
    EXPECT_EQ(encoded.rule_shapes[1].single_goto_row, 7);
    EXPECT_EQ(encoded.rule_shapes[2].single_goto_row, 14);
}

// The end of input is only ever accepted: a rule that shifts it elsewhere
// does not fit the engine's form.
TEST(ParseStepEncoding, EndOfInputShiftedInsideARuleIsRefused) {
    ToyGrammar toy({"id"}, "S");
    toy.rule("S", "id $end id");
    EXPECT_THROW(encode_parse_steps(toy.grammar(), build_parse_tables(toy.grammar(), {})), GrammarError);
}

// A row's offset must fit 16 bits: a chain of 600 tokens has a state each,
// and 600 rows of 65 columns do not.
TEST(ParseStepEncoding, TooManyStatesForSixteenBitRowsAreRefused) {
    std::string chain;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        std::string name = "t";
        name += std::to_string(i);
        names.push_back(name);
    }
    for (int i = 0; i < 600; ++i) {
        chain += names[static_cast<std::size_t>(i % 60)] + ' ';
    }
    ToyGrammar toy(names, "S");
    toy.rule("S", chain);
    EXPECT_THROW(encode_parse_steps(toy.grammar(), build_parse_tables(toy.grammar(), {})), GrammarError);
}

// The rules of `names`, by number.
std::vector<int> numbers_of(const std::vector<const char*>& names) {
    std::vector<int> numbers;
    for (const char* name : names) {
        numbers.push_back(rule_number(name));
    }
    return numbers;
}

// The dialect's grammar: the actions that read the token just shifted (or
// the raw text after it) and the completions of '*', '/', MOD and unary
// minus reduce without a look-ahead.
const std::vector<int> rules_without_lookahead = numbers_of({
    "header_mark", "label_mark", "variable_target_mark", "register_target_mark", "loop_variable_mark",
    "next_loop", "if_jump", "first_read_mark", "title_mark", "remark", "asm_line", "call_statement_mark",
    "variable_value", "register_value", "call_value_mark", "multiply", "divide", "modulo", "negate",
    "next_read_mark",
});

// Those that must see the next token to know their construct has ended.
const std::vector<int> rules_needing_lookahead = numbers_of({
    "assignment", "register_assignment", "loop_start_mark", "for_loop", "first_print_mark", "add", "subtract",
    "and", "xor", "or", "next_print_mark", "newline_end",
});

// Which rule each state reduces and whether it reads a token first, as a
// table of the builder's form.
struct StateTiming {
    std::int16_t reduction;
    bool reduces_without_lookahead;
};

std::vector<StateTiming> generated_timing() {
    const ParseStepLayout& layout = parse_step_layout;
    std::vector<StateTiming> states;
    for (std::size_t s = 0; s < static_cast<std::size_t>(layout.state_count); ++s) {
        const std::int16_t* row = parse_steps + layout.row_of(s);
        const std::int16_t reduction = row[layout.default_column()];
        states.push_back({reduction == ParseStepLayout::error_code ? ParseTables::none : reduction,
                          row[layout.no_lookahead_column()] != layout.read_code()});
    }
    return states;
}

TEST(BasicGrammarTables, RowsAskForTheListedTiming) {
    EXPECT_EQ(rules_reduced_before_next_token(), rules_without_lookahead);
    for (int rule : rules_without_lookahead) {
        EXPECT_NE(rule, 0) << "a listed name is not a rule";
    }
    for (int rule : rules_needing_lookahead) {
        EXPECT_NE(rule, 0) << "a listed name is not a rule";
    }
}

TEST(BasicGrammarTables, BuildWithTheActionTimingChecked) {
    EXPECT_NO_THROW(build_parse_tables(basic_grammar(), rules_without_lookahead));
}

TEST(BasicGrammarTables, TimingOfEachRuleWithAnAction) {
    const std::vector<StateTiming> states = generated_timing();
    for (int rule : rules_without_lookahead) {
        SCOPED_TRACE(grammar_rules[rule - 1].name);
        bool completed_somewhere = false;
        for (const auto& state : states) {
            if (state.reduction == rule) {
                completed_somewhere = true;
                EXPECT_TRUE(state.reduces_without_lookahead);
            }
        }
        EXPECT_TRUE(completed_somewhere);
    }
    for (int rule : rules_needing_lookahead) {
        SCOPED_TRACE(grammar_rules[rule - 1].name);
        bool completed_somewhere = false;
        for (const auto& state : states) {
            if (state.reduction == rule) {
                completed_somewhere = true;
                EXPECT_FALSE(state.reduces_without_lookahead);
            }
        }
        EXPECT_TRUE(completed_somewhere);
    }
}

TEST(BasicGrammarTables, ListingAnOperatorThatNeedsALookaheadIsRefused) {
    std::vector<int> with_add = rules_without_lookahead;
    with_add.push_back(rule_number("add"));
    EXPECT_THROW(build_parse_tables(basic_grammar(), with_add), GrammarError);
}

TEST(BasicGrammarTables, WithoutOperatorPrecedenceTheGrammarIsAmbiguous) {
    Grammar stripped = basic_grammar();
    std::fill(stripped.terminal_precedence.begin(), stripped.terminal_precedence.end(), 0);
    EXPECT_THROW(build_parse_tables(stripped, {}), GrammarError);
}

}  // namespace
}  // namespace quillet::test
