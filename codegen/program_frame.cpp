// The head of the generated program, line labels and the END marker.
#include "code_generator.h"
#include "crlf_text.h"

namespace quillet {

void emit_program_header(CodeGenerator& gen) {
    TextWriter& out = *gen.code_stream;
    out.print("\n; Compiled basic program: %s\n", gen.source_base_name);
    write_lines<"\n\t.code\n">(out);
    out.print("\t.org\th'%04lx\n", gen.code_origin);
    write_lines<"\nstart:\n">(out);
    write_lines<"\n\tlcall\tbasint\t; call any initialization code\n">(out);
}

void emit_line_label(CodeGenerator& gen, std::int16_t line_number) {
    write_lines<".L">(*gen.code_stream);
    write_decimal(*gen.code_stream, line_number);
    write_lines<":\n">(*gen.code_stream);
}

void emit_end_marker(CodeGenerator& gen) {
    write_lines<"\n\t; ======= end of program =======\n">(*gen.code_stream);
}

}  // namespace quillet
