// Stores, memory writes, the runtime calls for READ, PRINT and TITLE, and the
// text of the statements that take the rest of their line raw.
#include "code_generator.h"

#include <cstring>

#include "crlf_text.h"
#include "text_byte_lines.h"

namespace quillet {

void emit_store_variable(CodeGenerator& gen, std::string_view variable_name) {
    emit_pop_acc(gen);
    emit_store_acc_variable(gen, variable_name);
}

void emit_store_register(CodeGenerator& gen, std::string_view register_name) {
    emit_pop_acc(gen);
    write_lines<"\tmov\t">(*gen.code_stream);
    gen.code_stream->write_bytes(register_name);
    write_lines<",a\n">(*gen.code_stream);
}

void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\t@dptr,a\n"
    write_around<"\tmov\tdptr,#", "\n\tmovx\t@dptr,a\n">(*gen.code_stream, variable_name);
}

void emit_pop_acc(CodeGenerator& gen) {
    write_lines<"\tpop\tacc\n">(*gen.code_stream);
    count_stack_effect(gen, 1, 0);
}

void emit_call_print(CodeGenerator& gen) { write_lines<"\tlcall\tprint\n">(*gen.code_stream); }

void emit_call_read(CodeGenerator& gen) { write_lines<"\tlcall\tread\n">(*gen.code_stream); }

void emit_mem_write(CodeGenerator& gen) {
    // pushed in the order high, low, value
    write_lines<"\tpop\tacc\n\tpop\tdpl\n\tpop\tdph\n\tmovx\t@dptr,a\n">(*gen.code_stream);
    count_stack_effect(gen, 3, 0);
}

void emit_call_title(CodeGenerator& gen) { write_lines<"\tlcall\ttitle\n">(*gen.code_stream); }

void emit_text_byte(CodeGenerator& gen, std::int16_t char_code) {
    const TextByteLine& line = text_byte_line(char_code);
    gen.code_stream->write_from16(line.text, line.length);
}

void emit_newline_text(CodeGenerator& gen) {
    emit_call_title(gen);
    emit_text_byte(gen, 10);
    emit_text_byte(gen, 13);
    emit_text_byte(gen, 0);
}

void emit_title_text(CodeGenerator& gen, std::string_view text) {
    emit_call_title(gen);
    // One .db line per byte, put straight into the writer's buffer a block at a time.
    constexpr std::size_t block = TextWriter::buffer_size / 16;
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t n = text.size() - done < block ? text.size() - done : block;
        char* to = gen.code_stream->reserve(16 * n);
        for (std::size_t i = done; i < done + n; ++i) {
            const TextByteLine& line = text_byte_line(text[i]);
            std::memcpy(to, line.text, 16);
            to += line.length;
        }
        gen.code_stream->commit(to);
        done += n;
    }
    emit_text_byte(gen, 0);
}

// A remark leaves an empty line in the code.
void emit_remark_line(CodeGenerator& gen) { write_lines<"\n">(*gen.code_stream); }

// An ASM line is copied as it is.
void emit_asm_line(CodeGenerator& gen, std::string_view text) {
    gen.code_stream->write(text);
    write_lines<"\n">(*gen.code_stream);
}

}  // namespace quillet
