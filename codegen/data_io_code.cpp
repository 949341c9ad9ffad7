// Stores, memory writes, the runtime calls for READ, PRINT and TITLE, and the
// text of the statements that take the rest of their line raw.
#include "code_generator.h"

#include "format.h"

namespace quillet {

namespace {

bool is_letter_or_digit(std::int16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

void emit_store_variable(CodeGenerator& gen, std::string_view variable_name) {
    emit_pop_acc(gen);
    emit_store_acc_variable(gen, variable_name);
}

void emit_store_register(CodeGenerator& gen, std::string_view register_name) {
    emit_pop_acc(gen);
    gen.code_stream->print("\tmov\t%s,a\n", register_name);
}

void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\t@dptr,a\n", written piece by piece
    gen.code_stream->write("\tmov\tdptr,#");
    gen.code_stream->write(variable_name);
    gen.code_stream->write("\n\tmovx\t@dptr,a\n");
}

void emit_pop_acc(CodeGenerator& gen) {
    gen.code_stream->write("\tpop\tacc\n");
    count_stack_effect(gen, 1, 0);
}

void emit_call_print(CodeGenerator& gen) { gen.code_stream->write("\tlcall\tprint\n"); }

void emit_call_read(CodeGenerator& gen) { gen.code_stream->write("\tlcall\tread\n"); }

void emit_mem_write(CodeGenerator& gen) {
    // pushed in the order high, low, value
    gen.code_stream->write("\tpop\tacc\n\tpop\tdpl\n\tpop\tdph\n\tmovx\t@dptr,a\n");
    count_stack_effect(gen, 3, 0);
}

void emit_call_title(CodeGenerator& gen) { gen.code_stream->write("\tlcall\ttitle\n"); }

void emit_text_byte(CodeGenerator& gen, std::int16_t char_code) {
    // "\t.db\t%d", then "\t\t; %c\n" for a letter or digit, else "\n"; one
    // line per byte of a TITLE text, so written without the formatter.
    char line[24] = "\t.db\t";
    char digits[8];
    char* end = digits + sizeof digits;
    char* first = format_digits(static_cast<unsigned>(char_code < 0 ? -char_code : char_code), 10, 0, end);
    if (char_code < 0) {
        *--first = '-';
    }
    std::size_t length = 5;
    while (first != end) {
        line[length++] = *first++;
    }
    if (is_letter_or_digit(char_code)) {
        for (char c : {'\t', '\t', ';', ' ', static_cast<char>(char_code)}) {
            line[length++] = c;
        }
    }
    line[length++] = '\n';
    gen.code_stream->write_piece(std::string_view(line, length));
}

void emit_newline_text(CodeGenerator& gen) {
    emit_call_title(gen);
    emit_text_byte(gen, 10);
    emit_text_byte(gen, 13);
    emit_text_byte(gen, 0);
}

void emit_title_text(CodeGenerator& gen, std::string_view text) {
    emit_call_title(gen);
    for (char c : text) {
        emit_text_byte(gen, static_cast<signed char>(c));
    }
    emit_text_byte(gen, 0);
}

// A remark leaves an empty line in the code.
void emit_remark_line(CodeGenerator& gen) { gen.code_stream->put('\n'); }

// An ASM line is copied as it is, byte by byte.
void emit_asm_line(CodeGenerator& gen, std::string_view text) {
    for (char c : text) {
        gen.code_stream->put(c);
    }
    gen.code_stream->put('\n');
}

}  // namespace quillet
