// Expression code: operands are pushed on the 8051 stack, operators pop their
// operands (right on top) and push the result.
#include "code_generator.h"

#include "crlf_text.h"

namespace quillet {

void emit_load_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\ta,@dptr\n", "\tpush\tacc\n": the commonest
    // operand, so written in one piece rather than formatted.
    TextWriter& out = *gen.code_stream;
    write_around<"\tmov\tdptr,#", "\n\tmovx\ta,@dptr\n\tpush\tacc\n">(out, variable_name);
    count_stack_effect(gen, 0, 1);
}

void emit_load_register(CodeGenerator& gen, std::string_view register_name) {
    write_lines<"\tmov\ta,">(*gen.code_stream);
    gen.code_stream->write_bytes(register_name);
    write_lines<"\n">(*gen.code_stream);
    write_lines<"\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 0, 1);
}

void emit_load_constant(CodeGenerator& gen, std::int16_t constant_value) {
    write_around_decimal<"\tmov\ta,#", "\n\tpush\tacc\n">(*gen.code_stream, constant_value);
    count_stack_effect(gen, 0, 1);
}

void emit_mem_read(CodeGenerator& gen) {
    // The trailing blank of the last line is part of the template.
    write_lines<"\tpop\tdpl\n\tpop\tdph\n\tmovx\ta,@dptr\n\tpush\tacc \n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

// Commutative operators take the right operand into A first.
void emit_add(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_multiply(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n\tpop\tb\n\tmul\tab\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_and(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n\tpop\tb\n\tanl\ta,b\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_xor(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n\tpop\tb\n\txrl\ta,b\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_or(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n\tpop\tb\n\torl\ta,b\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

// The others take the right operand into B, so that A - B and A / B are left
// minus right and left divided by right.
void emit_subtract(CodeGenerator& gen) {
    write_lines<"\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_divide(CodeGenerator& gen) {
    write_lines<"\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_modulo(CodeGenerator& gen) {
    write_lines<"\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tb\n">(*gen.code_stream);
    count_stack_effect(gen, 2, 1);
}

void emit_negate(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n\tcpl\ta\n\tinc\ta\n\tpush\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 1, 1);
}

void emit_routine_call(CodeGenerator& gen, std::string_view routine_name, bool has_argument, bool wants_result) {
    TextWriter& out = *gen.code_stream;
    if (has_argument) {
        write_lines<"\tpop\tacc\n">(out);
    }
    write_lines<"\tlcall\t">(out);
    out.write_bytes(routine_name);
    write_lines<"\n">(out);
    if (wants_result) {
        write_lines<"\tpush\tacc\n">(out);
    }
    count_stack_effect(gen, has_argument ? 1 : 0, wants_result ? 1 : 0);
}

}  // namespace quillet
