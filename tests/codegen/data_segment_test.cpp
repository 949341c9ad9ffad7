// The data segment at the head of the assembly file: a line per variable,
// most recent first, at the data origin; and the closing directive.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen_harness.h"

namespace quillet::test {
namespace {

// Puts names into a VariableTable, has emit_data_segment write the segment into a TextWriter and
// compares the whole text, so a moved tab or blank line fails as well. The q added after Q gets no
// line of its own and leaves Q in its place: the result is R, Q, P.
TEST(DataSegment, ListsTheNamesMostRecentFirst) {
    VariableTable table;
    for (const char* name : {"P", "Q", "R", "q"}) {
        table.add_variable(name);
    }
    TextWriter asm_stream;
    emit_data_segment(asm_stream, table, 0);
    EXPECT_EQ(asm_stream.contents(), crlf("\n; Start of Basic tokens"
                                          "\n\t.segment\t.memory"
                                          "\n\t.memory"
                                          "\n\t.org\th'0000\n"
                                          "\nR:\t.rs\t1"
                                          "\nQ:\t.rs\t1"
                                          "\nP:\t.rs\t1"));
}

struct OriginCase {
    // Signed, and printed as lower-case hex of at least four digits: 31 gives 001f, while -32768
    // gives ffff8000.
    std::int32_t origin;
    const char* printed;
};

TEST(DataSegment, WithoutVariablesAndItsOrigin) {
    const std::vector<OriginCase> cases = {
        {0, "0000"},
        {32768, "8000"},
        {31, "001f"},
        {0xABCDE, "abcde"},
        {-1, "ffffffff"},
        {-32768, "ffff8000"},
    };
    // With no names in the table the text must stop right after the .org line, without the blank
    // line that comes before a list.
    const VariableTable table;
    for (const OriginCase& c : cases) {
        TextWriter asm_stream;
        emit_data_segment(asm_stream, table, c.origin);
        EXPECT_EQ(asm_stream.contents(),
                  crlf(std::string("\n; Start of Basic tokens\n\t.segment\t.memory\n\t.memory\n\t.org\th'") + c.printed +
                       "\n"))
            << c.origin;
    }
}

// Spells out CR LF instead of using crlf, so the bytes are compared directly.
TEST(ProgramEnd, ClosingDirective) {
    TextWriter asm_stream;
    emit_program_end(asm_stream);
    EXPECT_EQ(asm_stream.contents(), "\r\n\t.end\tstart\r\n");
}

}  // namespace
}  // namespace quillet::test
