// The frame of the assembly file: the data segment, the head of the code,
// line labels, the END marker and the closing directive.
#include "code_generator.h"

#include <cstring>

#include "code_lines.h"

namespace quillet {

void emit_program_header(CodeGenerator& gen) {
    TextWriter& out = *gen.code_stream;
    const std::uint64_t begin = out.offset();
    out.print("\n; Compiled basic program: %s\n", gen.source_base_name);
    write_lines<"\n\t.code\n">(out);
    out.print("\t.org\th'%04lx\n", gen.code_origin);
    write_lines<"\nstart:\n">(out);
    write_lines<"\n\tlcall\tbasint\t; call any initialization code\n">(out);
    // The lines of the head hold no pair: the one with the name is followed
    // by an empty line.  A name that could change the lines gives the log up.
    gen.pair_log.foreign_text(gen.source_base_name, out.offset() - begin);
}

void emit_line_label(CodeGenerator& gen, std::int16_t line_number) {
    put_around_decimal<".L", ":\n">(gen, line_number);
}

void emit_end_marker(CodeGenerator& gen) {
    put_lines<"\n\t; ======= end of program =======\n">(gen);
}

void emit_data_segment(TextWriter& asm_stream, const VariableTable& variables, std::int32_t data_origin) {
    write_lines<"\n; Start of Basic tokens">(asm_stream);
    write_lines<"\n\t.segment\t.memory">(asm_stream);
    write_lines<"\n\t.memory">(asm_stream);
    asm_stream.print("\n\t.org\th'%04lx\n", data_origin);
    // "\n%s:\t.rs\t1" for each name, most recent first, the line as it stands
    // in the file.  The lines go straight into the writer's buffer, room for
    // a batch of them taken at once.
    constexpr std::string_view head = crlf_text<"\n">();
    constexpr std::string_view tail = crlf_text<":\t.rs\t1">();
    constexpr std::size_t batch = TextWriter::buffer_size / 2;
    char* to = nullptr;
    char* room_end = nullptr;
    auto take_room = [&] {
        to = asm_stream.reserve(batch);
        room_end = to + batch;
    };
    take_room();
    for (std::size_t i = variables.size(); i-- != 0;) {
        const std::string_view name = variables.name(i);
        const std::size_t length = head.size() + name.size() + tail.size();
        if (length + VariableTable::readable_after_name > static_cast<std::size_t>(room_end - to)) {
            asm_stream.commit(to);
            if (length + VariableTable::readable_after_name > batch) {
                // A name longer than a batch goes through the writer.
                asm_stream.write_bytes(head);
                asm_stream.write(name);
                asm_stream.write_bytes(tail);
                take_room();
                continue;
            }
            take_room();
        }
        std::memcpy(to, head.data(), head.size());
        if (name.size() <= VariableTable::readable_after_name) {
            std::memcpy(to + head.size(), name.data(), VariableTable::readable_after_name);
        } else {
            std::memcpy(to + head.size(), name.data(), name.size());
        }
        std::memcpy(to + head.size() + name.size(), tail.data(), tail.size());
        to += length;
    }
    asm_stream.commit(to);
}

// Names the start label that emit_program_header defines, so the two must change together.
void emit_program_end(TextWriter& asm_stream) { write_lines<"\n\t.end\tstart\n">(asm_stream); }

}  // namespace quillet
