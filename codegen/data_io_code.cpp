// Stores, memory writes, the runtime calls for READ, PRINT and TITLE, and the
// statements that take the rest of their line raw.
#include "code_generator.h"
#include "crlf_text.h"

#include <cstring>

#include "format.h"
#include "text_byte_lines.h"

namespace quillet {

void emit_store_variable(CodeGenerator& gen, std::string_view variable_name) {
    write_lines<"\tpop\tacc\n">(*gen.code_stream);
    emit_store_acc_variable(gen, variable_name);
}

void emit_store_register(CodeGenerator& gen, std::string_view register_name) {
    write_lines<"\tpop\tacc\n">(*gen.code_stream);
    write_lines<"\tmov\t">(*gen.code_stream);
    gen.code_stream->write_bytes(register_name);
    write_lines<",a\n">(*gen.code_stream);
}

void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\t@dptr,a\n", written piece by piece
    write_lines<"\tmov\tdptr,#">(*gen.code_stream);
    gen.code_stream->write_bytes(variable_name);
    write_lines<"\n\tmovx\t@dptr,a\n">(*gen.code_stream);
}

void emit_pop_acc(CodeGenerator& gen) { write_lines<"\tpop\tacc\n">(*gen.code_stream); }

void emit_call_print(CodeGenerator& gen) { write_lines<"\tlcall\tprint\n">(*gen.code_stream); }

void emit_call_read(CodeGenerator& gen) { write_lines<"\tlcall\tread\n">(*gen.code_stream); }

void emit_mem_write(CodeGenerator& gen) {
    // pushed in the order high, low, value
    write_lines<"\tpop\tacc\n\tpop\tdpl\n\tpop\tdph\n\tmovx\t@dptr,a\n">(*gen.code_stream);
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

namespace {

// One .db line per byte of a TITLE text.
struct TitleBytes final : RawTextSink {
    TextWriter* out;
    explicit TitleBytes(TextWriter& stream) : out(&stream) {}
    void take(const char* text, std::size_t length) override {
        // A stretch is at most a scanner buffer long: its lines fit the writer's buffer.
        char* to = out->reserve(16 * length);
        for (std::size_t i = 0; i < length; ++i) {
            const TextByteLine& line = text_byte_line(text[i]);
            std::memcpy(to, line.text, 16);
            to += line.length;
        }
        out->commit(to);
    }
};

struct SkippedText final : RawTextSink {
    void take(const char*, std::size_t) override {}
};

// ASM text goes out unchanged (it holds no newline).
struct CopiedText final : RawTextSink {
    TextWriter* out;
    explicit CopiedText(TextWriter& stream) : out(&stream) {}
    void take(const char* text, std::size_t length) override { out->write_bytes(text, length); }
};

}  // namespace

void emit_title_text(CodeGenerator& gen) {
    emit_call_title(gen);
    // the scanner reads the terminator next
    TitleBytes bytes(*gen.code_stream);
    read_raw_text(*gen.scanner, true, bytes);
    emit_text_byte(gen, 0);
}

void skip_remark(CodeGenerator& gen) {
    SkippedText skipped;
    read_raw_text(*gen.scanner, false, skipped);
    write_lines<"\n">(*gen.code_stream);
}

void copy_asm_line(CodeGenerator& gen) {
    CopiedText copied(*gen.code_stream);
    read_raw_text(*gen.scanner, false, copied);
    write_lines<"\n">(*gen.code_stream);
}

}  // namespace quillet
