// The frame of the assembly file: the data segment, the head of the code,
// line labels, the END marker and the closing directive.
#include "code_generator.h"

namespace quillet {

void emit_program_header(CodeGenerator& gen) {
    TextWriter& out = *gen.code_stream;
    out.print("\n; Compiled basic program: %s\n", gen.source_base_name);
    out.write("\n\t.code\n");
    out.print("\t.org\th'%04lx\n", gen.code_origin);
    out.write("\nstart:\n");
    out.write("\n\tlcall\tbasint\t; call any initialization code\n");
}

void emit_line_label(CodeGenerator& gen, std::int16_t line_number) { gen.code_stream->print(".L%d:\n", line_number); }

void emit_end_marker(CodeGenerator& gen) { gen.code_stream->write("\n\t; ======= end of program =======\n"); }

void emit_data_segment(TextWriter& asm_stream, const VariableTable& variables, std::int32_t data_origin) {
    asm_stream.write("\n; Start of Basic tokens");
    asm_stream.write("\n\t.segment\t.memory");
    asm_stream.write("\n\t.memory");
    asm_stream.print("\n\t.org\th'%04lx\n", data_origin);
    const std::vector<std::string>& names = variables.names();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        // "\n%s:\t.rs\t1" for each name, written piece by piece
        asm_stream.write("\n");
        asm_stream.write(*name);
        asm_stream.write(":\t.rs\t1");
    }
}

void emit_program_end(TextWriter& asm_stream) { asm_stream.write("\n\t.end\tstart\n"); }

}  // namespace quillet
