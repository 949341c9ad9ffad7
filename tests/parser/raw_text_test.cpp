// TITLE, REM and ASM take the rest of their line as raw characters, right
// after their keyword, and give the character that ended it back to the
// scanner; the code generator writes the text.
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "codegen_harness.h"
#include "console.h"
#include "raw_text.h"
#include "scanner.h"
#include "scratch_files.h"
#include "variable_table.h"

namespace quillet::test {
namespace {

// A generator with a scanner over `source`, for the statements that read the
// rest of their line raw.  Console output goes to scratch files.
struct ScannedSource {
    explicit ScannedSource(std::string text)
        : source(std::move(text)), reader(source), scanner(reader, variables, console) {}
    ScannedSource(const ScannedSource&) = delete;
    ScannedSource& operator=(const ScannedSource&) = delete;

    quillet_test::CapturedStream out;
    quillet_test::CapturedStream err;
    Console console{out.get(), err.get()};
    std::string source;
    TextReader reader;
    VariableTable variables;
    Scanner scanner;
    MemoryGenerator memory;
};


struct RawTextCase {
    const char* name;
    std::string source;  // starts with the statement's keyword
    TokenCode keyword;
    std::function<void(ScannedSource&)> statement;
    std::string expected;  // with "\n" line ends
    TokenCode next_code;   // what the scanner returns after the statement
    const char* next_text;
};

// Each statement's action: the text read behind the scanner, then written.
void title(ScannedSource& s) { emit_title_text(s.memory.gen, read_raw_text(s.scanner, title_text_ends)); }
void remark(ScannedSource& s) {
    read_raw_text(s.scanner, line_text_ends);
    emit_remark_line(s.memory.gen);
}
void asm_line(ScannedSource& s) { emit_asm_line(s.memory.gen, read_raw_text(s.scanner, line_text_ends)); }

const std::string call = "\tlcall\ttitle\n";
const std::string zero = "\t.db\t0\n";

const RawTextCase raw_text_cases[] = {
    // the ';' ends the text and is read next as its own token
    {"title_ends_at_semicolon", "TITLE Hi;", TITLE, title,
     call + "\t.db\t32\n\t.db\t72\t\t; H\n\t.db\t105\t\t; i\n" + zero, ';', ";"},
    {"title_at_newline_is_empty", "TITLE\n20 END", TITLE, title, call + zero, NUMBER, "20"},
    {"title_directly_before_semicolon", "TITLE;", TITLE, title, call + zero, ';', ";"},
    {"title_digits_and_comma", "TITLE 1,2\n", TITLE, title,
     call + "\t.db\t32\n\t.db\t49\t\t; 1\n\t.db\t44\n\t.db\t50\t\t; 2\n" + zero, END_OF_INPUT, ""},
    {"title_keeps_its_leading_blank", "TITLE Sum\n", TITLE, title,
     call + "\t.db\t32\n\t.db\t83\t\t; S\n\t.db\t117\t\t; u\n\t.db\t109\t\t; m\n" + zero, END_OF_INPUT, ""},
    {"title_quotes_and_colon_are_bytes", "title \"Q\":\n", TITLE, title,
     call + "\t.db\t32\n\t.db\t34\n\t.db\t81\t\t; Q\n\t.db\t34\n\t.db\t58\n" + zero, END_OF_INPUT, ""},
    // 0xE9 and 0xFF come back as negative codes; 0xFF does not end the input
    {"title_high_bytes", "TITLE \xe9t\xffZ\n", TITLE, title,
     call + "\t.db\t32\n\t.db\t-23\n\t.db\t116\t\t; t\n\t.db\t-1\n\t.db\t90\t\t; Z\n" + zero, END_OF_INPUT, ""},
    {"title_at_end_of_input", "TITLE AB", TITLE, title,
     call + "\t.db\t32\n\t.db\t65\t\t; A\n\t.db\t66\t\t; B\n" + zero, END_OF_INPUT, ""},
    // a CR of a CR LF line end never reaches the text
    {"title_before_crlf", "TITLE Hi\r\n30 END", TITLE, title,
     call + "\t.db\t32\n\t.db\t72\t\t; H\n\t.db\t105\t\t; i\n" + zero, NUMBER, "30"},

    {"remark_swallows_colon_and_semicolon", "REM a : PRINT 1; x\n20 END", REM, remark, "\n", NUMBER, "20"},
    {"remark_at_end_of_input", "REM abc", REM, remark, "\n", END_OF_INPUT, ""},
    {"remark_keyword_alone_at_end", "REM", REM, remark, "\n", END_OF_INPUT, ""},

    // the tab after the keyword starts the copied line
    {"asm_copies_verbatim", "ASM\tmov\ta,#1 ; PRINT : GOTO 10\n30 END", ASM, asm_line,
     "\tmov\ta,#1 ; PRINT : GOTO 10\n", NUMBER, "30"},
    {"asm_keeps_a_leading_blank", "ASM nop\n", ASM, asm_line, " nop\n", END_OF_INPUT, ""},
    {"asm_at_end_of_input", "ASM\tcpl\tP1.0", ASM, asm_line, "\tcpl\tP1.0\n", END_OF_INPUT, ""},
    {"asm_empty_line", "ASM\n40 END", ASM, asm_line, "\n", NUMBER, "40"},
    {"asm_high_byte_copied_as_is", "ASM\t.db\t'\xe9'\n", ASM, asm_line, "\t.db\t'\xe9'\n", END_OF_INPUT, ""},
    {"asm_before_crlf", "ASM\tnop\r\n50 END", ASM, asm_line, "\tnop\n", NUMBER, "50"},
};

class RawTextTest : public ::testing::TestWithParam<RawTextCase> {};

TEST_P(RawTextTest, TextWrittenScannerBehindIt) {
    const RawTextCase& c = GetParam();
    ScannedSource s(c.source);
    ASSERT_EQ(next_token(s.scanner), c.keyword);
    c.statement(s);
    EXPECT_EQ(s.memory.text(), crlf(c.expected));
    EXPECT_EQ(next_token(s.scanner), c.next_code);
    EXPECT_STREQ(s.scanner.token_text(), c.next_text);
    // the text was never tokenised: no name in it became a variable
    EXPECT_EQ(s.variables.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Statements, RawTextTest, ::testing::ValuesIn(raw_text_cases),
                         [](const ::testing::TestParamInfo<RawTextCase>& info) { return info.param.name; });

// A raw text cut off by the end of the input gives nothing back: the raw
// reads go on reporting the end, and so does the scanner.
TEST(RawText, EndOfInputStaysEnded) {
    ScannedSource s("ASM\tnop");
    ASSERT_EQ(next_token(s.scanner), ASM);
    asm_line(s);
    EXPECT_EQ(raw_input_char(s.scanner), end_of_input);
    EXPECT_EQ(raw_input_char(s.scanner), end_of_input);
    EXPECT_EQ(next_token(s.scanner), END_OF_INPUT);
    EXPECT_EQ(next_token(s.scanner), END_OF_INPUT);
}

}  // namespace
}  // namespace quillet::test
