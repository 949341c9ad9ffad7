// The code generator: one small operation per construct, each writing fixed
// lines of 8051 assembly to the code stream the moment it is called, plus the
// counters that number the internal labels.  Values travel on the 8051 stack:
// an expression's code leaves exactly one byte more on it than it found.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scanner.h"
#include "text_file.h"

namespace quillet {

enum RelopCode : std::int16_t { relop_greater = 0, relop_less = 1, relop_equal = 2 };

struct CodeGenerator {
    CodeGenerator(TextWriter& stream, std::string base_name, std::int32_t origin)
        : code_stream(&stream), source_base_name(std::move(base_name)), code_origin(origin) {}

    TextWriter* code_stream;
    // The source of the raw text that TITLE, REM and ASM take; set before parsing.
    Scanner* scanner = nullptr;
    std::string source_base_name;
    std::int32_t code_origin;

    std::uint16_t cond_label_counter = 0;
    std::int16_t loop_group = 0;
    std::int16_t loop_depth = 0;

    // Heads of the loops still open, innermost last: NEXT jumps to the last.
    std::vector<std::string> open_loop_heads;
    // The loop-head labels written so far, and how many loops have had to
    // take a serial-numbered head because their plain label was taken.
    std::set<std::string> used_loop_heads;
    std::uint16_t sibling_loop_counter = 0;
};

// Program frame and labels.
void emit_program_header(CodeGenerator& gen);
void emit_line_label(CodeGenerator& gen, std::int16_t line_number);
void emit_end_marker(CodeGenerator& gen);

// Expressions.
void emit_load_variable(CodeGenerator& gen, std::string_view variable_name);
void emit_load_register(CodeGenerator& gen, std::string_view register_name);
void emit_load_constant(CodeGenerator& gen, std::int16_t constant_value);
void emit_mem_read(CodeGenerator& gen);
void emit_add(CodeGenerator& gen);
void emit_subtract(CodeGenerator& gen);
void emit_multiply(CodeGenerator& gen);
void emit_divide(CodeGenerator& gen);
void emit_modulo(CodeGenerator& gen);
void emit_and(CodeGenerator& gen);
void emit_xor(CodeGenerator& gen);
void emit_or(CodeGenerator& gen);
void emit_negate(CodeGenerator& gen);
void emit_routine_call(CodeGenerator& gen, std::string_view routine_name, std::int16_t has_argument,
                       std::int16_t wants_result);

// Control flow.
void emit_goto(CodeGenerator& gen, std::int16_t line_number);
void emit_gosub(CodeGenerator& gen, std::int16_t line_number);
void emit_return(CodeGenerator& gen);
void emit_if_jump(CodeGenerator& gen, std::int16_t relop_code, std::string_view line_text);
void emit_loop_top(CodeGenerator& gen);
void emit_next(CodeGenerator& gen, std::string_view variable_name);

// Data and I/O.
void emit_store_variable(CodeGenerator& gen, std::string_view variable_name);
void emit_store_register(CodeGenerator& gen, std::string_view register_name);
void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name);
void emit_pop_acc(CodeGenerator& gen);
void emit_call_print(CodeGenerator& gen);
void emit_call_read(CodeGenerator& gen);
void emit_mem_write(CodeGenerator& gen);
void emit_call_title(CodeGenerator& gen);
void emit_text_byte(CodeGenerator& gen, std::int16_t char_code);
void emit_newline_text(CodeGenerator& gen);

// The statements that take the rest of their source line as raw text.
void emit_title_text(CodeGenerator& gen);
void skip_remark(CodeGenerator& gen);
void copy_asm_line(CodeGenerator& gen);

}  // namespace quillet
