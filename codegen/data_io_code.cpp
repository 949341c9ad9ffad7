// Stores, memory writes, the runtime calls for READ, PRINT and TITLE, and the
// text of the statements that take the rest of their line raw.
#include "code_generator.h"

#include <cstring>

#include "code_lines.h"
#include "text_byte_lines.h"

namespace quillet {

// The stores take the value off the stack: the pop and the store are one template.
void emit_store_variable(CodeGenerator& gen, std::string_view variable_name) {
    count_stack_effect(gen, 1, 0);
    put_around<"\tpop\tacc\n\tmov\tdptr,#", "\n\tmovx\t@dptr,a\n">(gen, variable_name);
}

void emit_store_register(CodeGenerator& gen, std::string_view register_name) {
    count_stack_effect(gen, 1, 0);
    put_around<"\tpop\tacc\n\tmov\t", ",a\n">(gen, register_name);
}

void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\t@dptr,a\n"
    put_around<"\tmov\tdptr,#", "\n\tmovx\t@dptr,a\n">(gen, variable_name);
}

void emit_pop_acc(CodeGenerator& gen) {
    count_stack_effect(gen, 1, 0);
    put_lines<"\tpop\tacc\n">(gen);
}

void emit_call_print(CodeGenerator& gen) { put_lines<"\tlcall\tprint\n">(gen); }

void emit_print_value(CodeGenerator& gen) {
    count_stack_effect(gen, 1, 0);
    put_lines<"\tpop\tacc\n\tlcall\tprint\n">(gen);
}

void emit_call_read(CodeGenerator& gen) { put_lines<"\tlcall\tread\n">(gen); }

void emit_read_variable(CodeGenerator& gen, std::string_view variable_name) {
    put_around<"\tlcall\tread\n\tmov\tdptr,#", "\n\tmovx\t@dptr,a\n">(gen, variable_name);
}

void emit_mem_write(CodeGenerator& gen) {
    // pushed in the order high, low, value
    count_stack_effect(gen, 3, 0);
    put_lines<"\tpop\tacc\n\tpop\tdpl\n\tpop\tdph\n\tmovx\t@dptr,a\n">(gen);
}

void emit_call_title(CodeGenerator& gen) { put_lines<"\tlcall\ttitle\n">(gen); }

void emit_text_byte(CodeGenerator& gen, std::int16_t char_code) {
    const TextByteLine& line = text_byte_line(char_code);
    gen.code_stream->write_from16(line.text, line.length);
    gen.pair_log.plain_lines(line.length);
}

// The title call and the bytes 10, 13 and 0, as emit_text_byte writes them.
void emit_newline_text(CodeGenerator& gen) { put_lines<"\tlcall\ttitle\n\t.db\t10\n\t.db\t13\n\t.db\t0\n">(gen); }

void emit_title_text(CodeGenerator& gen, std::string_view text) {
    emit_call_title(gen);
    // One .db line per byte, put straight into the writer's buffer a block at a time.
    constexpr std::size_t block = TextWriter::buffer_size / 16;
    std::uint64_t written = 0;
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t n = text.size() - done < block ? text.size() - done : block;
        char* const first = gen.code_stream->reserve(16 * n);
        char* to = first;
        for (std::size_t i = done; i < done + n; ++i) {
            const TextByteLine& line = text_byte_line(text[i]);
            std::memcpy(to, line.text, 16);
            to += line.length;
        }
        gen.code_stream->commit(to);
        written += static_cast<std::uint64_t>(to - first);
        done += n;
    }
    gen.pair_log.plain_lines(written);
    emit_text_byte(gen, 0);
}

// A remark leaves an empty line in the code.
void emit_remark_line(CodeGenerator& gen) { put_lines<"\n">(gen); }

// An ASM line is copied as it is.  Its text is looked at once, for the pair
// log: one without a byte text mode treats apart holds no newline either,
// so its bytes go to the file as they are, with no search for one.
void emit_asm_line(CodeGenerator& gen, std::string_view text) {
    const byte_scan::ForeignLineFacts facts = byte_scan::scan_foreign_line(text.data(), text.data() + text.size());
    const std::uint64_t begin = gen.code_stream->offset();
    if (facts.text_mode_byte) {
        gen.code_stream->write(text);
    } else {
        gen.code_stream->write_bytes(text);
    }
    write_lines<"\n">(*gen.code_stream);
    gen.pair_log.foreign_line(text, gen.code_stream->offset() - begin, facts);
}

}  // namespace quillet
