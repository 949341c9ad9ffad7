// The dialect's grammar as data: its terminals, the operator precedences and
// one row per rule with the rule's action and its timing.  Rule N is row
// N - 1 (rule 0 is the start rule the table builder adds); messages and
// tables number the rules so, while everything else names them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "token_codes.h"

namespace quillet {

// The parser's view of one reduction, handed to the rule's action.
struct Reduction;
using RuleAction = void (*)(Reduction&);

enum class Timing : std::uint8_t {
    any,
    // The action reads the token just shifted, or the raw text behind it, so
    // it runs before the next token is read.
    before_next_token,
};

struct GrammarRule {
    const char* name;
    const char* lhs;
    const char* rhs;  // symbols separated by blanks; "" for an empty rule
    RuleAction action = nullptr;
    Timing timing = Timing::any;
    // 0: the precedence of the last terminal in rhs that has one.
    std::uint8_t precedence = 0;
};

// Terminals in the order of their symbol numbers; 0 is the end of input and
// the last one stands for every token code no rule uses.
struct TerminalName {
    const char* name;
    TokenCode code;
};

inline constexpr TokenCode unused_code = -1;

inline constexpr TerminalName grammar_terminals[] = {
    {"$end", END_OF_INPUT},
    {"ASM", ASM},         {"SFR", SFR},       {"NUMBER", NUMBER}, {"FOR", FOR},       {"TO", TO},
    {"NEXT", NEXT},       {"IF", IF},         {"THEN", THEN},     {"GOTO", GOTO},     {"GOSUB", GOSUB},
    {"RETURN", RETURN},   {"READ", READ},     {"PRINT", PRINT},   {"TITLE", TITLE},   {"REM", REM},
    {"MEMREF", MEMREF},   {"ROUTINE", ROUTINE}, {"END", END},     {"VARIABLE", VARIABLE},
    {"GT", GT},           {"LT", LT},         {"EQ", EQ},         {"COMMA", COMMA},   {"LPAREN", LPAREN},
    {"RPAREN", RPAREN},   {"MOD", MOD},       {"OR", OR},         {"AND", AND},       {"XOR", XOR},
    {"'+'", '+'},         {"'-'", '-'},       {"'*'", '*'},       {"'/'", '/'},       {"':'", ':'},
    {"';'", ';'},         {"']'", ']'},
    {"$unused", unused_code},
};

// Operator precedence, lowest level first; all are left-associative.
inline constexpr const char* precedence_levels[] = {"OR", "XOR", "AND", "'+' '-'", "'*' '/' MOD"};
inline constexpr std::uint8_t unary_minus_level = 6;

// The actions, one short function per construct (parser/rule_actions.inc,
// compiled with the engine).
namespace rule_actions {
void program_header(Reduction& r);
void line_label(Reduction& r);
void save_target_name(Reduction& r);
void store_target_variable(Reduction& r);
void store_target_register(Reduction& r);
void loop_top(Reduction& r);
void next_loop(Reduction& r);
void if_jump(Reduction& r);
void goto_line(Reduction& r);
void gosub_line(Reduction& r);
void return_from_gosub(Reduction& r);
void read_variable(Reduction& r);
void print_value(Reduction& r);
void title_text(Reduction& r);
void remark(Reduction& r);
void asm_line(Reduction& r);
void mem_write(Reduction& r);
void save_routine_name(Reduction& r);
void call_statement(Reduction& r);
void end_marker(Reduction& r);
void load_variable(Reduction& r);
void load_register(Reduction& r);
void load_constant(Reduction& r);
void mem_read(Reduction& r);
void call_value(Reduction& r);
void add(Reduction& r);
void subtract(Reduction& r);
void multiply(Reduction& r);
void divide(Reduction& r);
void modulo(Reduction& r);
void bitwise_and(Reduction& r);
void bitwise_xor(Reduction& r);
void bitwise_or(Reduction& r);
void negate(Reduction& r);
void relop_greater(Reduction& r);
void relop_less(Reduction& r);
void relop_equal(Reduction& r);
void with_argument(Reduction& r);
void without_argument(Reduction& r);
void print_newline(Reduction& r);
}  // namespace rule_actions

// The rules.  A "mark" is an empty rule whose action runs at its place in
// the enclosing rule.
inline constexpr GrammarRule grammar_rules[] = {
    // 1..7: the program and its lines
    {"header_mark", "header_mark", "", rule_actions::program_header, Timing::before_next_token},
    {"program", "program", "header_mark lines"},
    {"no_more_lines", "lines", ""},
    {"more_lines", "lines", "line lines"},
    {"label_mark", "label_mark", "", rule_actions::line_label, Timing::before_next_token},
    {"numbered_line", "line", "NUMBER label_mark statement"},
    {"continued_line", "line", "':' statement"},
    // 8..31: statements
    {"variable_target_mark", "variable_target_mark", "", rule_actions::save_target_name, Timing::before_next_token},
    {"assignment", "statement", "VARIABLE variable_target_mark EQ expr", rule_actions::store_target_variable},
    {"register_target_mark", "register_target_mark", "", rule_actions::save_target_name, Timing::before_next_token},
    {"register_assignment", "statement", "SFR register_target_mark EQ expr", rule_actions::store_target_register},
    {"loop_variable_mark", "loop_variable_mark", "", rule_actions::save_target_name, Timing::before_next_token},
    {"loop_start_mark", "loop_start_mark", "", rule_actions::store_target_variable},
    {"for_loop", "statement", "FOR VARIABLE loop_variable_mark EQ expr loop_start_mark TO expr",
     rule_actions::loop_top},
    {"next_loop", "statement", "NEXT VARIABLE", rule_actions::next_loop, Timing::before_next_token},
    {"if_jump", "statement", "IF LPAREN expr relop expr RPAREN THEN NUMBER", rule_actions::if_jump,
     Timing::before_next_token},
    {"goto_line", "statement", "GOTO NUMBER", rule_actions::goto_line},
    {"gosub_line", "statement", "GOSUB NUMBER", rule_actions::gosub_line},
    {"return_from_gosub", "statement", "RETURN", rule_actions::return_from_gosub},
    {"first_read_mark", "first_read_mark", "", rule_actions::read_variable, Timing::before_next_token},
    {"read", "statement", "READ VARIABLE first_read_mark read_rest"},
    {"first_print_mark", "first_print_mark", "", rule_actions::print_value},
    {"print", "statement", "PRINT expr first_print_mark print_rest print_end"},
    {"title_mark", "title_mark", "", rule_actions::title_text, Timing::before_next_token},
    {"title", "statement", "TITLE title_mark print_end"},
    {"remark", "statement", "REM", rule_actions::remark, Timing::before_next_token},
    {"asm_line", "statement", "ASM", rule_actions::asm_line, Timing::before_next_token},
    {"mem_write", "statement", "MEMREF expr ':' expr ']' EQ expr", rule_actions::mem_write},
    {"call_statement_mark", "call_statement_mark", "", rule_actions::save_routine_name, Timing::before_next_token},
    {"call_statement", "statement", "ROUTINE call_statement_mark routine_arg", rule_actions::call_statement},
    {"end_marker", "statement", "END", rule_actions::end_marker},
    // 32..47: expressions; '*', '/', MOD and unary minus bind tightest, so
    // precedence leaves their completions without a shift
    {"variable_value", "expr", "VARIABLE", rule_actions::load_variable, Timing::before_next_token},
    {"register_value", "expr", "SFR", rule_actions::load_register, Timing::before_next_token},
    {"constant_value", "expr", "NUMBER", rule_actions::load_constant},
    {"parentheses", "expr", "LPAREN expr RPAREN"},
    {"mem_read", "expr", "MEMREF expr ':' expr ']'", rule_actions::mem_read},
    {"call_value_mark", "call_value_mark", "", rule_actions::save_routine_name, Timing::before_next_token},
    {"call_value", "expr", "ROUTINE call_value_mark routine_arg", rule_actions::call_value},
    {"add", "expr", "expr '+' expr", rule_actions::add},
    {"subtract", "expr", "expr '-' expr", rule_actions::subtract},
    {"multiply", "expr", "expr '*' expr", rule_actions::multiply, Timing::before_next_token},
    {"divide", "expr", "expr '/' expr", rule_actions::divide, Timing::before_next_token},
    {"modulo", "expr", "expr MOD expr", rule_actions::modulo, Timing::before_next_token},
    {"and", "expr", "expr AND expr", rule_actions::bitwise_and},
    {"xor", "expr", "expr XOR expr", rule_actions::bitwise_xor},
    {"or", "expr", "expr OR expr", rule_actions::bitwise_or},
    {"negate", "expr", "'-' expr", rule_actions::negate, Timing::before_next_token, unary_minus_level},
    // 48..60: the parts of statements
    {"greater", "relop", "GT", rule_actions::relop_greater},
    {"less", "relop", "LT", rule_actions::relop_less},
    {"equal", "relop", "EQ", rule_actions::relop_equal},
    {"argument", "routine_arg", "expr ']'", rule_actions::with_argument},
    {"no_argument", "routine_arg", "']'", rule_actions::without_argument},
    {"no_more_reads", "read_rest", ""},
    {"next_read_mark", "next_read_mark", "", rule_actions::read_variable, Timing::before_next_token},
    {"more_reads", "read_rest", "COMMA VARIABLE next_read_mark read_rest"},
    {"no_more_prints", "print_rest", ""},
    {"next_print_mark", "next_print_mark", "", rule_actions::print_value},
    {"more_prints", "print_rest", "COMMA expr next_print_mark print_rest"},
    {"newline_end", "print_end", "", rule_actions::print_newline},
    {"semicolon_end", "print_end", "';'"},
};

inline constexpr std::size_t grammar_rule_count = std::size(grammar_rules);

// The number of the rule called `name` (1 for the first row); 0 for no such rule.
constexpr int rule_number(std::string_view name) {
    for (std::size_t i = 0; i < grammar_rule_count; ++i) {
        if (name == grammar_rules[i].name) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// Rule numbers of every name are unique, so that naming a rule is exact.
constexpr bool rule_names_unique() {
    for (std::size_t i = 0; i < grammar_rule_count; ++i) {
        if (rule_number(grammar_rules[i].name) != static_cast<int>(i) + 1) {
            return false;
        }
    }
    return true;
}
static_assert(rule_names_unique(), "two grammar rules share a name");

// What a construct leaves on the 8051 stack: an expression its value, a
// statement nothing, except that FOR leaves its limit for its NEXT to take.
// Other rules are parts of constructs and have no effect of their own.
inline constexpr std::int8_t no_stack_effect_checked = -128;

constexpr std::int8_t stack_effect_of(const GrammarRule& rule) {
    const std::string_view lhs = rule.lhs;
    const std::string_view name = rule.name;
    if (lhs == "expr") {
        return 1;
    }
    if (lhs != "statement") {
        return no_stack_effect_checked;
    }
    if (name == "for_loop") {
        return 1;
    }
    if (name == "next_loop") {
        return -1;
    }
    return 0;
}

inline constexpr auto rule_stack_effects = [] {
    std::array<std::int8_t, grammar_rule_count + 1> effects{};
    effects[0] = no_stack_effect_checked;
    for (std::size_t i = 0; i < grammar_rule_count; ++i) {
        effects[i + 1] = stack_effect_of(grammar_rules[i]);
    }
    return effects;
}();

}  // namespace quillet
