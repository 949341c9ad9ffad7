// The code generator: one small operation per construct, each writing fixed
// lines of 8051 assembly to the code stream the moment it is called, plus the
// counters that number the internal labels.  Values travel on the 8051 stack:
// an expression's code leaves exactly one byte more on it than it found.  All
// output text of a run is written here: the program frame, the code, the
// data segment and the closing directive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loop_heads.h"
#include "pair_log.h"
#include "text_file.h"
#include "variable_table.h"

namespace quillet {

// The comparison of an IF.
enum class Relop : std::int16_t { greater = 0, less = 1, equal = 2 };

struct CodeGenerator {
    CodeGenerator(TextWriter& stream, std::string base_name, std::int32_t origin)
        : code_stream(&stream), source_base_name(std::move(base_name)), code_origin(origin) {}

    TextWriter* code_stream;
    std::string source_base_name;
    std::int32_t code_origin;

    std::uint16_t cond_label_counter = 0;
    std::int16_t loop_group = 0;
    std::int16_t loop_depth = 0;

    // Heads of the loops still open, innermost last: NEXT jumps to the last.
    std::vector<LoopHead> open_loop_heads;
    // The plain loop-head labels written so far, each as its hexadecimal
    // digits (at most eight) packed into a word, and how many loops have had
    // to take a serial-numbered head because their plain label was taken.
    LoopHeadKeys used_loop_heads;
    std::uint16_t sibling_loop_counter = 0;

    // Bytes the code written so far leaves on the 8051 stack, counted from
    // the templates' pushes and pops (a checked build verifies it construct
    // by construct).
    std::int32_t stack_depth = 0;

    // The stretches the output filter will drop from the code written.
    PairLog pair_log;

    // The text of the TITLE, REM or ASM statement being read, kept from one
    // to the next so that a long line does not take new memory each time.
    std::string raw_text;
};

// Records the pops and pushes of a construct's template.  Counted before
// the template is written, so that writing it is the construct's last step
// (the call on its rare path then needs no frame around it).
inline void count_stack_effect(CodeGenerator& gen, int pops, int pushes) { gen.stack_depth += pushes - pops; }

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
void emit_routine_call(CodeGenerator& gen, std::string_view routine_name, bool has_argument, bool wants_result);

// Control flow.
void emit_goto(CodeGenerator& gen, std::int16_t line_number);
void emit_gosub(CodeGenerator& gen, std::int16_t line_number);
void emit_return(CodeGenerator& gen);
void emit_if_jump(CodeGenerator& gen, Relop relop, std::string_view line_text);
void emit_loop_top(CodeGenerator& gen);
void emit_next(CodeGenerator& gen, std::string_view variable_name);

// Data and I/O.
void emit_store_variable(CodeGenerator& gen, std::string_view variable_name);
void emit_store_register(CodeGenerator& gen, std::string_view register_name);
void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name);
void emit_pop_acc(CodeGenerator& gen);
void emit_call_print(CodeGenerator& gen);
// The value on top of the stack popped and printed: emit_pop_acc and emit_call_print.
void emit_print_value(CodeGenerator& gen);
void emit_call_read(CodeGenerator& gen);
// A value read into a variable: emit_call_read and emit_store_acc_variable.
void emit_read_variable(CodeGenerator& gen, std::string_view variable_name);
void emit_mem_write(CodeGenerator& gen);
void emit_call_title(CodeGenerator& gen);
void emit_text_byte(CodeGenerator& gen, std::int16_t char_code);
void emit_newline_text(CodeGenerator& gen);

// The statements that take the rest of their source line as raw text: the
// parser reads the text, these write it.
void emit_title_text(CodeGenerator& gen, std::string_view text);
void emit_remark_line(CodeGenerator& gen);
void emit_asm_line(CodeGenerator& gen, std::string_view text);

// The assembly file around the code: the data segment with a line per
// variable, most recent first, and the closing directive.
void emit_data_segment(TextWriter& asm_stream, const VariableTable& variables, std::int32_t data_origin);
void emit_program_end(TextWriter& asm_stream);

}  // namespace quillet
