// What the checker keeps of a program while the compiler's parser runs over
// it: tokens as they are read, the grammar's rules by name, and the findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "grammar.h"
#include "token_codes.h"

namespace quillet::check {

constexpr std::size_t no_index = static_cast<std::size_t>(-1);

struct Token {
    TokenCode code = END_OF_INPUT;
    std::string text;  // as written; a stray byte is its one byte
    std::int64_t offset = 0;  // of its first character in the source text
    int physical_line = 1;
    // The BASIC line the compiler counts this token in (an index into the
    // line names).
    std::size_t line = 0;
    std::size_t index = no_index;  // among the tokens read, from 0
};

// The grammar rules the checker looks at, by the names of their rows.
namespace rules {
constexpr int named(std::string_view name) {
    const int number = rule_number(name);
    // A name no row has stops the build at the use (a constexpr that throws).
    return number != 0 ? number : throw "no grammar rule of this name";
}
inline constexpr int label_mark = named("label_mark");
inline constexpr int assignment = named("assignment");
inline constexpr int variable_target_mark = named("variable_target_mark");
inline constexpr int register_assignment = named("register_assignment");
inline constexpr int loop_variable_mark = named("loop_variable_mark");
inline constexpr int for_loop = named("for_loop");
inline constexpr int next_loop = named("next_loop");
inline constexpr int if_jump = named("if_jump");
inline constexpr int goto_line = named("goto_line");
inline constexpr int gosub_line = named("gosub_line");
inline constexpr int return_from_gosub = named("return_from_gosub");
inline constexpr int first_read_mark = named("first_read_mark");
inline constexpr int next_read_mark = named("next_read_mark");
inline constexpr int read_statement = named("read");
inline constexpr int print_statement = named("print");
inline constexpr int title_mark = named("title_mark");
inline constexpr int title_statement = named("title");
inline constexpr int remark = named("remark");
inline constexpr int asm_line = named("asm_line");
inline constexpr int mem_write = named("mem_write");
inline constexpr int call_statement_mark = named("call_statement_mark");
inline constexpr int call_statement = named("call_statement");
inline constexpr int end_marker = named("end_marker");
inline constexpr int variable_value = named("variable_value");
inline constexpr int constant_value = named("constant_value");
inline constexpr int parentheses = named("parentheses");
inline constexpr int mem_read = named("mem_read");
inline constexpr int call_value_mark = named("call_value_mark");
inline constexpr int divide = named("divide");
inline constexpr int modulo = named("modulo");

// Whether `rule` makes a statement (its left side is "statement").
constexpr bool is_statement(int rule) {
    return rule > 0 && static_cast<std::size_t>(rule) <= grammar_rule_count &&
           std::string_view(grammar_rules[rule - 1].lhs) == "statement";
}
}  // namespace rules

struct Finding {
    bool error = false;
    std::int64_t offset = 0;  // in the source text; orders the findings
    int physical_line = 1;
    std::string line;  // the BASIC line number the message names
    std::string text;
};

}  // namespace quillet::check
