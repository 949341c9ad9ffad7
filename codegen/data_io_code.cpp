// Stores, memory writes, the runtime calls for READ, PRINT and TITLE, and the
// statements that take the rest of their line raw.
#include "code_generator.h"

#include <cstring>

#include "format.h"
#include "text_byte_lines.h"

namespace quillet {

void emit_store_variable(CodeGenerator& gen, std::string_view variable_name) {
    gen.code_stream->write("\tpop\tacc\n");
    emit_store_acc_variable(gen, variable_name);
}

void emit_store_register(CodeGenerator& gen, std::string_view register_name) {
    gen.code_stream->write("\tpop\tacc\n");
    gen.code_stream->print("\tmov\t%s,a\n", register_name);
}

void emit_store_acc_variable(CodeGenerator& gen, std::string_view variable_name) {
    // "\tmov\tdptr,#%s\n", "\tmovx\t@dptr,a\n", written piece by piece
    gen.code_stream->write("\tmov\tdptr,#");
    gen.code_stream->write(variable_name);
    gen.code_stream->write("\n\tmovx\t@dptr,a\n");
}

void emit_pop_acc(CodeGenerator& gen) { gen.code_stream->write("\tpop\tacc\n"); }

void emit_call_print(CodeGenerator& gen) { gen.code_stream->write("\tlcall\tprint\n"); }

void emit_call_read(CodeGenerator& gen) { gen.code_stream->write("\tlcall\tread\n"); }

void emit_mem_write(CodeGenerator& gen) {
    // pushed in the order high, low, value
    gen.code_stream->write("\tpop\tacc\n\tpop\tdpl\n\tpop\tdph\n\tmovx\t@dptr,a\n");
}

void emit_call_title(CodeGenerator& gen) { gen.code_stream->write("\tlcall\ttitle\n"); }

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
    gen.code_stream->put('\n');
}

void copy_asm_line(CodeGenerator& gen) {
    CopiedText copied(*gen.code_stream);
    read_raw_text(*gen.scanner, false, copied);
    gen.code_stream->put('\n');
}

}  // namespace quillet
