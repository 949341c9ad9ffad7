// The tables compiled into the compiler are the ones the constructions give.
#include <gtest/gtest.h>

#include "basic_grammar.h"
#include "lalr_tables.h"
#include "token_rules.h"

namespace quillet {
namespace {

TEST(GeneratedTables, ParserTablesMatchAFreshConstruction) {
    const ParseTables fresh = build_parse_tables(basic_grammar(), rules_reduced_without_lookahead());
    const ParseTables& built_in = basic_parse_tables();
    ASSERT_EQ(fresh.states.size(), built_in.states.size());
    EXPECT_EQ(fresh.start_state, built_in.start_state);
    EXPECT_EQ(fresh.accept_state, built_in.accept_state);
    for (std::size_t s = 0; s < fresh.states.size(); ++s) {
        EXPECT_EQ(fresh.states[s].shift, built_in.states[s].shift) << "state " << s;
        EXPECT_EQ(fresh.states[s].go_to, built_in.states[s].go_to) << "state " << s;
        EXPECT_EQ(fresh.states[s].reduction, built_in.states[s].reduction) << "state " << s;
        EXPECT_EQ(fresh.states[s].reduces_without_lookahead, built_in.states[s].reduces_without_lookahead)
            << "state " << s;
    }
}

TEST(GeneratedTables, TokenAutomatonMatchesAFreshConstruction) {
    const TokenAutomaton fresh = build_token_automaton(token_rules());
    const TokenAutomaton& built_in = token_automaton();
    EXPECT_EQ(fresh.start, built_in.start);
    EXPECT_EQ(fresh.next, built_in.next);
    EXPECT_EQ(fresh.accepting_rule, built_in.accepting_rule);
}

}  // namespace
}  // namespace quillet
