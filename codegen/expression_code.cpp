// Expression code: operands are pushed on the 8051 stack, operators pop their
// operands (right on top) and push the result.
#include "code_generator.h"

namespace quillet {

void emit_load_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\ta,@dptr\n", "\tpush\tacc\n": the commonest
    // operand, so written piece by piece rather than formatted.
    TextWriter& out = *gen.code_stream;
    out.write("\tmov\tdptr,#");
    out.write(variable_name);
    out.write("\n\tmovx\ta,@dptr\n\tpush\tacc\n");
    count_stack_effect(gen, 0, 1);
}

void emit_load_register(CodeGenerator& gen, std::string_view register_name) {
    gen.code_stream->print("\tmov\ta,%s\n", register_name);
    gen.code_stream->write("\tpush\tacc\n");
    count_stack_effect(gen, 0, 1);
}

void emit_load_constant(CodeGenerator& gen, std::int16_t constant_value) {
    gen.code_stream->print("\tmov\ta,#%d\n", constant_value);
    gen.code_stream->write("\tpush\tacc\n");
    count_stack_effect(gen, 0, 1);
}

void emit_mem_read(CodeGenerator& gen) {
    // The trailing blank of the last line is part of the template.
    gen.code_stream->write("\tpop\tdpl\n\tpop\tdph\n\tmovx\ta,@dptr\n\tpush\tacc \n");
    count_stack_effect(gen, 2, 1);
}

// Commutative operators take the right operand into A first.
void emit_add(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

void emit_multiply(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n\tpop\tb\n\tmul\tab\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

void emit_and(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n\tpop\tb\n\tanl\ta,b\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

void emit_xor(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n\tpop\tb\n\txrl\ta,b\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

void emit_or(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n\tpop\tb\n\torl\ta,b\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

// The others take the right operand into B, so that A - B and A / B are left
// minus right and left divided by right.
void emit_subtract(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

void emit_divide(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tacc\n");
    count_stack_effect(gen, 2, 1);
}

void emit_modulo(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tb\n");
    count_stack_effect(gen, 2, 1);
}

void emit_negate(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n\tcpl\ta\n\tinc\ta\n\tpush\tacc\n");
    count_stack_effect(gen, 1, 1);
}

void emit_routine_call(CodeGenerator& gen, std::string_view routine_name, bool has_argument, bool wants_result) {
    TextWriter& out = *gen.code_stream;
    if (has_argument) {
        out.write("\tpop\tacc\n");
    }
    out.print("\tlcall\t%s\n", routine_name);
    if (wants_result) {
        out.write("\tpush\tacc\n");
    }
    count_stack_effect(gen, has_argument ? 1 : 0, wants_result ? 1 : 0);
}

}  // namespace quillet
