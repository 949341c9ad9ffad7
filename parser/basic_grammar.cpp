/*
 * Holds the BASIC grammar as text tables and turns them into the numbered form a parser generator
 * or table builder can work on. Terminals are numbered by their row, nonterminals by first
 * appearance after them, and rules by their position, so the order of the tables is part of the
 * data. The grammar is built once on first request and then shared. Token codes are mapped to
 * terminal numbers through a separate table made from the same rows, which keeps both numberings
 * in step.
 */
#include "basic_grammar.h"

#include <array>
#include <map>
#include <sstream>
#include <string>

namespace quillet {

namespace {

// Terminals in the order of their symbol numbers; 0 is the end of input.
struct TerminalRow {
    // Spelling used in the rule and precedence strings, quotes included for single characters.
    // Those strings are split at white space, so a name cannot contain any.
    const char* name;
    TokenCode code;
};

const TerminalRow terminal_rows[] = {
    {"$end", END_OF_INPUT},
    {"ASM", ASM},         {"SFR", SFR},       {"NUMBER", NUMBER}, {"FOR", FOR},       {"TO", TO},
    {"NEXT", NEXT},       {"IF", IF},         {"THEN", THEN},     {"GOTO", GOTO},     {"GOSUB", GOSUB},
    {"RETURN", RETURN},   {"READ", READ},     {"PRINT", PRINT},   {"TITLE", TITLE},   {"REM", REM},
    {"MEMREF", MEMREF},   {"ROUTINE", ROUTINE}, {"END", END},     {"VARIABLE", VARIABLE},
    {"GT", GT},           {"LT", LT},         {"EQ", EQ},         {"COMMA", COMMA},   {"LPAREN", LPAREN},
    {"RPAREN", RPAREN},   {"MOD", MOD},       {"OR", OR},         {"AND", AND},       {"XOR", XOR},
    {"'+'", '+'},         {"'-'", '-'},       {"'*'", '*'},       {"'/'", '/'},       {"':'", ':'},
    {"';'", ';'},         {"']'", ']'},
    {"$unused", -1},  // every other code
};

// Operator precedence, lowest level first; all are left-associative.
const char* const precedence_levels[] = {"OR", "XOR", "AND", "'+' '-'", "'*' '/' MOD"};
// One above the five levels in the list, so it must rise if a level is added. The terminal '-'
// itself has level 4; with 6 on the rule, -A * B groups as (-A) * B.
constexpr int unary_minus_level = 6;

struct RuleRow {
    const char* lhs;
    // Symbol names separated by spaces; an empty string gives a rule that matches nothing and
    // consumes no token.
    const char* rhs;
    // Zero means the row sets no level of its own.
    int precedence = 0;
};

// Rule N stands at index N - 1.
const RuleRow rule_rows[] = {
    {"header_mark", ""},
    {"program", "header_mark lines"},
    {"lines", ""},
    {"lines", "line lines"},
    {"label_mark", ""},
    {"line", "NUMBER label_mark statement"},
    {"line", "':' statement"},
    {"variable_target_mark", ""},
    {"statement", "VARIABLE variable_target_mark EQ expr"},
    {"register_target_mark", ""},
    {"statement", "SFR register_target_mark EQ expr"},
    {"loop_variable_mark", ""},
    {"loop_start_mark", ""},
    {"statement", "FOR VARIABLE loop_variable_mark EQ expr loop_start_mark TO expr"},
    {"statement", "NEXT VARIABLE"},
    {"statement", "IF LPAREN expr relop expr RPAREN THEN NUMBER"},
    {"statement", "GOTO NUMBER"},
    {"statement", "GOSUB NUMBER"},
    {"statement", "RETURN"},
    {"first_read_mark", ""},
    {"statement", "READ VARIABLE first_read_mark read_rest"},
    {"first_print_mark", ""},
    {"statement", "PRINT expr first_print_mark print_rest print_end"},
    {"title_mark", ""},
    {"statement", "TITLE title_mark print_end"},
    {"statement", "REM"},
    {"statement", "ASM"},
    {"statement", "MEMREF expr ':' expr ']' EQ expr"},
    {"call_statement_mark", ""},
    {"statement", "ROUTINE call_statement_mark routine_arg"},
    {"statement", "END"},
    {"expr", "VARIABLE"},
    {"expr", "SFR"},
    {"expr", "NUMBER"},
    {"expr", "LPAREN expr RPAREN"},
    {"expr", "MEMREF expr ':' expr ']'"},
    {"call_value_mark", ""},
    {"expr", "ROUTINE call_value_mark routine_arg"},
    {"expr", "expr '+' expr"},
    {"expr", "expr '-' expr"},
    {"expr", "expr '*' expr"},
    {"expr", "expr '/' expr"},
    {"expr", "expr MOD expr"},
    {"expr", "expr AND expr"},
    {"expr", "expr XOR expr"},
    {"expr", "expr OR expr"},
    {"expr", "'-' expr", unary_minus_level},
    {"relop", "GT"},
    {"relop", "LT"},
    {"relop", "EQ"},
    {"routine_arg", "expr ']'"},
    {"routine_arg", "']'"},
    {"read_rest", ""},
    {"next_read_mark", ""},
    {"read_rest", "COMMA VARIABLE next_read_mark read_rest"},
    {"print_rest", ""},
    {"next_print_mark", ""},
    {"print_rest", "COMMA expr next_print_mark print_rest"},
    {"print_end", ""},
    {"print_end", "';'"},
};

Grammar make_grammar() {
    Grammar g;
    std::map<std::string, int> symbols;
    for (const TerminalRow& t : terminal_rows) {
        symbols[t.name] = static_cast<int>(g.symbol_names.size());
        g.symbol_names.emplace_back(t.name);
    }
    // Taken before any nonterminal is added, so a symbol is a terminal exactly when its number is
    // below this count, here 38.
    g.terminal_count = static_cast<int>(g.symbol_names.size());
    g.terminal_precedence.assign(static_cast<std::size_t>(g.terminal_count), 0);
    g.terminal_associativity.assign(static_cast<std::size_t>(g.terminal_count), Associativity::none);
    int level = 0;
    for (const char* names : precedence_levels) {
        // Raised before use, so OR gets 1 and '*' gets 5, while 0 stays free for terminals without
        // a precedence.
        ++level;
        std::istringstream words(names);
        for (std::string name; words >> name;) {
            // A name that is not a terminal throws here instead of creating a new symbol.
            auto t = static_cast<std::size_t>(symbols.at(name));
            g.terminal_precedence[t] = level;
            g.terminal_associativity[t] = Associativity::left;
        }
    }
    // Looks a name up and gives an unknown one the next free number. A misspelt terminal in a rule
    // therefore becomes a new nonterminal without any error.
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
    // Rule 0 wraps the start symbol and ends with terminal 0, the end of input. Pushing it first
    // makes row index N - 1 land at rule N, and gives $accept number 38 and program 39.
    g.rules.push_back({symbol("$accept"), {symbol("program"), 0}, 0});
    for (const RuleRow& row : rule_rows) {
        Grammar::Rule rule;
        rule.lhs = symbol(row.lhs);
        std::istringstream words(row.rhs);
        for (std::string name; words >> name;) {
            rule.rhs.push_back(symbol(name));
        }
        rule.precedence = row.precedence;
        g.rules.push_back(std::move(rule));
    }
    return g;
}

}  // namespace

const Grammar& basic_grammar() {
    static const Grammar grammar = make_grammar();
    return grammar;
}

const std::vector<int>& rules_reduced_without_lookahead() {
    // Rules whose actions read the token just shifted, or the raw text after
    // it, and so must run before the next token is read; and those completing
    // '*', '/', MOD and unary minus, which precedence leaves without a shift.
    static const std::vector<int> rules = {1, 5, 8, 10, 12, 15, 16, 20, 24, 26, 27, 29, 32, 33, 37, 41, 42, 43, 47, 54};
    return rules;
}

int terminal_of(TokenCode code) {
    // Token codes run from 0 to STRAY_BYTE; a table indexed by code.
    static const auto table = [] {
        std::array<std::int8_t, STRAY_BYTE + 1> map{};
        const auto unused = static_cast<std::int8_t>(std::size(terminal_rows) - 1);
        // The fill is needed because a zero entry would mean $end, not an unknown token.
        map.fill(unused);
        // Stops before the last row, whose code -1 cannot serve as an index. As an example, '+'
        // stands in row 30, so its code maps to 30.
        for (std::size_t i = 0; i + 1 < std::size(terminal_rows); ++i) {
            map[static_cast<std::size_t>(terminal_rows[i].code)] = static_cast<std::int8_t>(i);
        }
        return map;
    }();
    // Codes outside the table share the entry of STRAY_BYTE, which no row claims, so they come out
    // as $unused.
    if (code < 0 || code > STRAY_BYTE) {
        return table[STRAY_BYTE];
    }
    return table[static_cast<std::size_t>(code)];
}

}  // namespace quillet
