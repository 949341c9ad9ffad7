// The automaton build refuses rule sets in which a token can be reached
// through a prefix that is not itself a token: the scanner backs up by one
// character at most.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "token_rules.h"

namespace quillet {
namespace {

// One step of a pattern, matching any one of `chars`. The cast keeps a byte above 127 from
// becoming a negative index where char is signed.
PatternElement element(std::string_view chars, Repeat repeat = Repeat::once) {
    PatternElement e;
    for (char c : chars) {
        e.chars.set(static_cast<unsigned char>(c));
    }
    e.repeat = repeat;
    return e;
}

// A rule for one fixed spelling, with a single-character element for each letter in turn.
TokenRule word(std::string_view text, TokenCode code) {
    TokenRule rule;
    for (char c : text) {
        rule.pattern.push_back(element(std::string_view(&c, 1)));
    }
    rule.code = code;
    return rule;
}

// A rule of two elements: one character of `first`, then characters of `more` as often as `repeat`
// allows.
TokenRule repeated(std::string_view first, std::string_view more, Repeat repeat, TokenCode code) {
    TokenRule rule;
    rule.pattern = {element(first), element(more, repeat)};
    rule.code = code;
    return rule;
}

struct RuleSet {
    const char* why;
    std::vector<TokenRule> rules;
    bool refused;
};

TEST(TokenAutomaton, RefusesPrefixesThatAreNotTokens) {
    // In "A and ABC", input such as ABX leaves the scanner after AB with A as its last token, two
    // characters back once X is read, so the set is refused. Adding AB as a token closes the gap.
    const std::vector<RuleSet> sets = {
        {"AB alone", {word("AB", 300)}, true},
        {"A and AB", {word("A", 300), word("AB", 301)}, false},
        {"A and ABC", {word("A", 300), word("ABC", 301)}, true},
        {"A, AB and ABC", {word("A", 300), word("AB", 301), word("ABC", 302)}, false},
        {"a letter then one or more digits", {repeated("AB", "0123456789", Repeat::one_or_more, 300)}, true},
        {"a letter then any digits", {repeated("AB", "0123456789", Repeat::zero_or_more, 300)}, false},
        {"prefixes covered by another rule",
         {repeated("M", "E", Repeat::zero_or_more, 300), word("MEE[", 301), word("M[", 302)},
         false},
        {"MX not covered", {repeated("M", "E", Repeat::zero_or_more, 300), word("MX[", 301)}, true},
    };
    for (const RuleSet& set : sets) {
        SCOPED_TRACE(set.why);
        if (set.refused) {
            EXPECT_THROW(build_token_automaton(set.rules), std::logic_error);
        } else {
            EXPECT_NO_THROW(build_token_automaton(set.rules));
        }
    }
}

TEST(TokenAutomaton, CompilerRulesBuild) { EXPECT_NO_THROW(build_token_automaton(token_rules())); }

}  // namespace
}  // namespace quillet
