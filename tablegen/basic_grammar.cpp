/*
 * Turns the grammar's text tables into the numbered form of Grammar and derives two lists that
 * must agree with its numbering. Terminals take the first numbers, in the order of
 * grammar_terminals, and other symbols follow as the rules first mention them. Rule 0 is the added
 * $accept rule, so row i of the rule table is rule i + 1. The grammar and the rule list are built
 * on first use and then shared.
 */
#include "basic_grammar.h"

#include <array>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>

#include "grammar.h"

namespace quillet {

namespace {

// The rows without their actions, copied while compiling: the table builder
// does not link the parser's actions.
struct RuleText {
    const char* name;
    const char* lhs;
    const char* rhs;
    bool before_next_token;
    std::uint8_t precedence;
};

consteval std::array<RuleText, grammar_rule_count> copy_rule_texts() {
    std::array<RuleText, grammar_rule_count> texts{};
    for (std::size_t i = 0; i < grammar_rule_count; ++i) {
        const GrammarRule& row = grammar_rules[i];
        texts[i] = {row.name, row.lhs, row.rhs, row.timing == Timing::before_next_token, row.precedence};
    }
    return texts;
}

constexpr std::array<RuleText, grammar_rule_count> rule_texts = copy_rule_texts();

Grammar make_grammar() {
    Grammar g;
    std::map<std::string, int> symbols;
    // Has to run before any rule is read: terminals_of_codes takes a row's position here as its
    // terminal number.
    for (const TerminalName& t : grammar_terminals) {
        symbols[t.name] = static_cast<int>(g.symbol_names.size());
        g.symbol_names.emplace_back(t.name);
    }
    g.terminal_count = static_cast<int>(g.symbol_names.size());
    g.terminal_precedence.assign(static_cast<std::size_t>(g.terminal_count), 0);
    g.terminal_associativity.assign(static_cast<std::size_t>(g.terminal_count), Associativity::none);
    // Levels count from 1, so 0 remains the mark of a terminal that no list names.
    int level = 0;
    for (const char* names : precedence_levels) {
        ++level;
        std::istringstream words(names);
        for (std::string name; words >> name;) {
            // at() throws for a name that is not a terminal, where symbol() below would quietly
            // number it.
            auto t = static_cast<std::size_t>(symbols.at(name));
            g.terminal_precedence[t] = level;
            g.terminal_associativity[t] = Associativity::left;
        }
    }
    // A name not seen before becomes a new nonterminal, numbered from terminal_count up.
    auto symbol = [&](const std::string& name) {
        auto found = symbols.find(name);
        if (found != symbols.end()) {
            return found->second;
        }
        int number = static_cast<int>(g.symbol_names.size());
        symbols.emplace(name, number);
        g.symbol_names.push_back(name);
        return number;
    };
    // The 0 after `program` is a symbol number, the first row of grammar_terminals.
    g.rules.push_back({symbol("$accept"), {symbol("program"), 0}, 0, "$accept"});
    for (const RuleText& row : rule_texts) {
        Grammar::Rule rule;
        rule.lhs = symbol(row.lhs);
        // Splitting at white space gives an empty right side no symbols, which makes an empty
        // rule.
        std::istringstream words(row.rhs);
        for (std::string name; words >> name;) {
            rule.rhs.push_back(symbol(name));
        }
        rule.precedence = row.precedence;
        rule.name = row.name;
        g.rules.push_back(std::move(rule));
    }
    return g;
}

}  // namespace

const Grammar& basic_grammar() {
    static const Grammar grammar = make_grammar();
    return grammar;
}

const std::vector<int>& rules_reduced_before_next_token() {
    static const std::vector<int> rules = [] {
        std::vector<int> numbers;
        for (std::size_t i = 0; i < rule_texts.size(); ++i) {
            if (rule_texts[i].before_next_token) {
                // Row 0 is rule 1, because $accept took number 0.
                numbers.push_back(static_cast<int>(i) + 1);
            }
        }
        return numbers;
    }();
    return rules;
}

std::vector<std::int8_t> terminals_of_codes() {
    // The last row stands for every code that no other row claims, so the loop below stops short
    // of it and its own code is not read. Terminal numbers must fit a signed byte, up to 127.
    const auto unused = static_cast<std::int8_t>(std::size(grammar_terminals) - 1);
    std::vector<std::int8_t> map(STRAY_BYTE + 1, unused);
    for (std::size_t i = 0; i + 1 < std::size(grammar_terminals); ++i) {
        map[static_cast<std::size_t>(grammar_terminals[i].code)] = static_cast<std::int8_t>(i);
    }
    return map;
}

}  // namespace quillet
