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
inline constexpr int greater = named("greater");
inline constexpr int less = named("less");
inline constexpr int equal = named("equal");
inline constexpr int argument = named("argument");
inline constexpr int no_argument = named("no_argument");
inline constexpr int modulo = named("modulo");

// Whether `rule` makes a statement (its left side is "statement").
constexpr bool is_statement(int rule) {
    return rule > 0 && static_cast<std::size_t>(rule) <= grammar_rule_count &&
           std::string_view(grammar_rules[rule - 1].lhs) == "statement";
}
}  // namespace rules

// Every kind of finding, each an error or a warning, with the title the
// manual page lists it under.
enum class Kind {
    syntax_error, token_too_long, program_too_long, compiler_stop, jump_target, line_number, loop_pairing,
    name_clash, title_zero,
    constant_above_255, register_in_use, end_before_lines, jump_out_of_loop, jump_into_loop, return_inside_loop,
    loop_unclosed, subroutine_run_into, read_never_given, division_by_zero, letter_case_twin, long_token,
    code_memory_passed, library_label_lost,
};

struct KindRow {
    Kind kind;
    bool error;
    const char* title;
};

inline constexpr KindRow finding_kinds[] = {
    {Kind::syntax_error, true, "syntax errors"},
    {Kind::token_too_long, true, "a token too long for the scanner"},
    {Kind::program_too_long, true, "a program too long for the parser"},
    {Kind::compiler_stop, true, "another stop of the compiler"},
    {Kind::jump_target, true, "jump targets"},
    {Kind::line_number, true, "line numbers"},
    {Kind::loop_pairing, true, "loops"},
    {Kind::name_clash, true, "names"},
    {Kind::title_zero, true, "TITLE texts"},
    {Kind::constant_above_255, false, "constants above 255"},
    {Kind::register_in_use, false, "registers in use"},
    {Kind::end_before_lines, false, "END before more lines"},
    {Kind::jump_out_of_loop, false, "a jump out of a loop"},
    {Kind::jump_into_loop, false, "a jump into a loop"},
    {Kind::return_inside_loop, false, "RETURN inside a loop"},
    {Kind::loop_unclosed, false, "loops not closed or closed by another variable"},
    {Kind::subroutine_run_into, false, "a subroutine run into"},
    {Kind::read_never_given, false, "a variable read but never given a value"},
    {Kind::division_by_zero, false, "division by the constant 0"},
    {Kind::letter_case_twin, false, "names that differ only in letter case"},
    {Kind::long_token, false, "a long token"},
    {Kind::code_memory_passed, false, "code past 64 KB"},
    {Kind::library_label_lost, false, "a library label lost"},
};

constexpr const KindRow& kind_row(Kind kind) {
    for (const KindRow& row : finding_kinds) {
        if (row.kind == kind) {
            return row;
        }
    }
    throw "a kind of finding without its row";
}
constexpr bool is_error(Kind kind) { return kind_row(kind).error; }

struct Finding {
    Kind kind = Kind::syntax_error;
    std::int64_t offset = 0;  // in the source text; orders the findings
    int physical_line = 1;
    std::string line;  // the BASIC line number the message names
    std::string text;
};

}  // namespace quillet::check
