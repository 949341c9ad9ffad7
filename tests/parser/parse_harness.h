// Shared pieces of the parser tests: a parse of a source held in memory, with
// the code stream and the console's error stream captured, and a second code
// generator on which the expected code is written by calling the emit
// operations in the order a construct calls for.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "code_generator.h"
#include "console.h"
#include "diagnostics.h"
#include "parser.h"
#include "scanner.h"
#include "scratch_files.h"
#include "text_file.h"
#include "test_text.h"
#include "variable_table.h"

namespace quillet::test {

using quillet_test::crlf;

inline std::string read_file(const std::string& path) { return quillet_test::read_bytes(path); }

using quillet_test::demo_source_path;
using quillet_test::fixture_path;

struct ParseOutcome {
    std::int16_t result = -1;
    std::string code;    // the code stream, CR LF line ends
    std::string errors;  // what went to the standard error
    std::vector<std::string> variables;
    // What the code leaves on the 8051 stack, as the generator counts it.
    std::int32_t stack_depth = 0;
};

// The base name every in-memory parse is compiled under.
constexpr const char* test_base_name = "DEMO";

// With `observer`, the parse is told to it step by step.
inline ParseOutcome parse_source(const std::string& source, ParseObserver* observer = nullptr) {
    ParseOutcome outcome;
    quillet_test::CapturedStream out;
    quillet_test::CapturedStream err;
    {
        Console console(out.get(), err.get());
        TextReader reader(source);
        VariableTable variables;
        Scanner scanner(reader, variables, console);
        TextWriter stream;
        CodeGenerator generator(stream, test_base_name, 0);
        LineReporter reporter(console);
        ParserContext context{&scanner, &generator, &reporter, observer};
        outcome.result = parse_program(context);
        stream.flush();
        outcome.code = stream.contents();
        outcome.variables = variables.variable_list();
        outcome.stack_depth = generator.stack_depth;
    }
    outcome.errors = err.text();
    return outcome;
}

using Emits = std::function<void(CodeGenerator&)>;

// The code of `emits` on a fresh generator, after the program header.
inline std::string expected_code(const Emits& emits) {
    TextWriter stream;
    CodeGenerator gen(stream, test_base_name, 0);
    emit_program_header(gen);
    emits(gen);
    stream.flush();
    return stream.contents();
}

// What emit_title_text writes for a raw text that ends at ';', a newline or
// the end of the input: the call, a byte per character, the zero.
inline void title_text(CodeGenerator& g, std::string_view raw) {
    emit_call_title(g);
    for (char c : raw) {
        emit_text_byte(g, static_cast<signed char>(c));
    }
    emit_text_byte(g, 0);
}

// What skip_remark writes: one empty line.
inline void remark(CodeGenerator& g) { g.code_stream->write("\n"); }

// What copy_asm_line writes: the raw rest of the line and a newline.
inline void asm_line(CodeGenerator& g, std::string_view raw) {
    g.code_stream->write(raw);
    g.code_stream->write("\n");
}

// Both PRINT markers: the value off the stack and the call of print.
inline void print_value(CodeGenerator& g) {
    emit_pop_acc(g);
    emit_call_print(g);
}

inline void read_into(CodeGenerator& g, std::string_view variable) {
    emit_call_read(g);
    emit_store_acc_variable(g, variable);
}

inline std::string line_error(int line, const char* message) {
    return "\nLine number " + std::to_string(line) + ": " + message;
}

}  // namespace quillet::test
