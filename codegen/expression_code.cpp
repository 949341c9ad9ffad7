// Expression code: operands are pushed on the 8051 stack, operators pop their
// operands (right on top) and push the result.
#include "code_generator.h"

#include "code_lines.h"

namespace quillet {

void emit_load_variable(CodeGenerator& gen, std::string_view variable_name) {
    count_stack_effect(gen, 0, 1);
    // "\tmov\tdptr,#%s\n", "\tmovx\ta,@dptr\n", "\tpush\tacc\n": the commonest
    // operand, so written in one piece rather than formatted.
    put_around<"\tmov\tdptr,#", "\n\tmovx\ta,@dptr\n\tpush\tacc\n">(gen, variable_name);
}

void emit_load_register(CodeGenerator& gen, std::string_view register_name) {
    count_stack_effect(gen, 0, 1);
    put_around<"\tmov\ta,", "\n\tpush\tacc\n">(gen, register_name);
}

void emit_load_constant(CodeGenerator& gen, std::int16_t constant_value) {
    count_stack_effect(gen, 0, 1);
    put_around_decimal<"\tmov\ta,#", "\n\tpush\tacc\n">(gen, constant_value);
}

void emit_mem_read(CodeGenerator& gen) {
    // The trailing blank of the last line is part of the template.
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tdpl\n\tpop\tdph\n\tmovx\ta,@dptr\n\tpush\tacc \n">(gen);
}

// Commutative operators take the right operand into A first.
void emit_add(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n">(gen);
}

void emit_multiply(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tacc\n\tpop\tb\n\tmul\tab\n\tpush\tacc\n">(gen);
}

void emit_and(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tacc\n\tpop\tb\n\tanl\ta,b\n\tpush\tacc\n">(gen);
}

void emit_xor(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tacc\n\tpop\tb\n\txrl\ta,b\n\tpush\tacc\n">(gen);
}

void emit_or(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tacc\n\tpop\tb\n\torl\ta,b\n\tpush\tacc\n">(gen);
}

// The others take the right operand into B, so that A - B and A / B are left
// minus right and left divided by right.
void emit_subtract(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tpush\tacc\n">(gen);
}

void emit_divide(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tacc\n">(gen);
}

void emit_modulo(CodeGenerator& gen) {
    count_stack_effect(gen, 2, 1);
    put_lines<"\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tb\n">(gen);
}

void emit_negate(CodeGenerator& gen) {
    count_stack_effect(gen, 1, 1);
    put_lines<"\tpop\tacc\n\tcpl\ta\n\tinc\ta\n\tpush\tacc\n">(gen);
}

// Each of the four forms is one template: the argument popped into A, the
// call, the result pushed from A.
void emit_routine_call(CodeGenerator& gen, std::string_view routine_name, bool has_argument, bool wants_result) {
    if (has_argument && wants_result) {
        put_around<"\tpop\tacc\n\tlcall\t", "\n\tpush\tacc\n">(gen, routine_name);
    } else if (has_argument) {
        put_around<"\tpop\tacc\n\tlcall\t", "\n">(gen, routine_name);
    } else if (wants_result) {
        put_around<"\tlcall\t", "\n\tpush\tacc\n">(gen, routine_name);
    } else {
        put_around<"\tlcall\t", "\n">(gen, routine_name);
    }
    count_stack_effect(gen, has_argument ? 1 : 0, wants_result ? 1 : 0);
}

}  // namespace quillet
