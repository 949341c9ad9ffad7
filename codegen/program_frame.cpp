// The head of the generated program, line labels and the END marker.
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

}  // namespace quillet
