// Syntax errors: the message with the current line number, the recovery by
// popping to the nearest state with a default reduction (whose actions run
// again), the three-token silence after an error, and the stack limit.
#include <string>

#include <gtest/gtest.h>

#include "parse_harness.h"

namespace quillet::test {
namespace {

struct ErrorCase {
    const char* name;
    std::string source;
    std::string errors;
    std::int16_t result;
    Emits emits;  // the code after the program header
};

void store_constant(CodeGenerator& g, std::int16_t value, const char* variable) {
    emit_load_constant(g, value);
    emit_store_variable(g, variable);
}

void labels(CodeGenerator& g, std::int16_t line, int times) {
    for (int i = 0; i < times; ++i) {
        emit_line_label(g, line);
    }
}

const ErrorCase error_cases[] = {
    // Recovery uncovers the state after A, whose marker copies the text of
    // the second '=' as the target's name; that '=' is then shifted.
    {"assignment_with_two_equals", "10 A = = 5\n20 PRINT A\n", line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 5, "=");
         emit_line_label(g, 20);
         emit_load_variable(g, "A");
         print_value(g);
         emit_newline_text(g);
     }},
    // K is found after the whole program so far has been reduced; the header
    // is written again when the start state is uncovered and after K is dropped.
    {"extra_token_after_print", "10 PRINT A K\n20 A = 1\n", line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_variable(g, "A");
         print_value(g);
         emit_newline_text(g);
         emit_program_header(g);
         emit_program_header(g);
         emit_line_label(g, 20);
         store_constant(g, 1, "A");
     }},
    {"operator_at_end_of_input", "10 A = 1 +", line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
     }},
    {"goto_at_end_of_input", "10 GOTO", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) { labels(g, 10, 2); }},
    {"line_number_at_end_of_input", "10 A = 1 20", line_error(20, "parse error"), 1,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
         labels(g, 20, 2);
     }},
    {"stray_parenthesis_first", ")\n10 END\n", line_error(0, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_program_header(g);
         emit_program_header(g);
         emit_line_label(g, 10);
         emit_end_marker(g);
     }},
    // REMARK is a name; every later token is dropped, REM, TITLE and ASM
    // included, so their raw readers never run.
    {"remark_is_a_name", "10 REMARK THIS\n20 REM:X\n30 TITLE;\n40 ASM\n50 END\n", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) { emit_line_label(g, 10); }},
    // The '=' of line 30 fits the state after REMARK; the name copied last is K.
    {"remark_is_a_name_then_an_assignment", "10 REMARK THIS\n20 REM:X\n30 K = 2\n40 ASM\n50 END\n",
     line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 2, "K");
         emit_line_label(g, 40);
         asm_line(g, "");
         emit_line_label(g, 50);
         emit_end_marker(g);
     }},
    // The label of the broken line is written again after the error and after
    // each dropped token (the ')' and the next line's number).
    {"print_of_a_parenthesis", "10 A = 1\n20 PRINT )\n30 K = 2\n40 K = 3\n50 PRINT )\n60 K = 4\n",
     line_error(20, "parse error") + line_error(50, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
         labels(g, 20, 4);
         store_constant(g, 2, "K");
         emit_line_label(g, 40);
         store_constant(g, 3, "K");
         labels(g, 50, 4);
         store_constant(g, 4, "K");
     }},
    // Line 30's error comes before three tokens have been shifted: no message.
    {"print_of_a_parenthesis_twice_running", "10 A = 1\n20 PRINT )\n30 PRINT )\n40 K = 3\n50 PRINT )\n60 K = 4\n",
     line_error(20, "parse error") + line_error(50, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
         labels(g, 20, 7);
         store_constant(g, 3, "K");
         labels(g, 50, 4);
         store_constant(g, 4, "K");
     }},
    {"colon_statement_before_any_line", ": PRINT )\n10 END\n", line_error(0, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_program_header(g);
         emit_line_label(g, 10);
         emit_end_marker(g);
     }},
    // The parentheses belong to the IF statement.  After the error A is
    // taken as the start of an assignment, whose '=' never comes.
    {"if_without_parentheses", "10 IF A > 3 THEN 20\n", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) { labels(g, 10, 2); }},
    {"relation_greater_or_equal", "10 IF (A >= 3) THEN 20\n", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_variable(g, "A");
         labels(g, 10, 6);
     }},
    {"relation_not_equal", "10 IF (A <> 3) THEN 20\n", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_variable(g, "A");
         labels(g, 10, 6);
     }},
    // READ takes variables only; P1 then starts a register assignment.
    {"read_of_a_register", "10 READ P1\n", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) { labels(g, 10, 2); }},
    // The next line's number is the value printed; END is the bad token.
    {"print_alone_on_its_line", "10 PRINT\n20 END\n", line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 20);
         print_value(g);
         emit_newline_text(g);
         emit_program_header(g);
         emit_program_header(g);
     }},
    // The recovery pops a call's marker, and the name it saved with it, and
    // reduces the marker again from the token read last: ')' twice (the
    // second time after dropping it), then READY[ once 20 has been shifted
    // as an argument, while READY[] is taken as a call inside that argument,
    // under its own name; at the end of input the marker gets an empty name.
    {"call_marker_popped_by_the_recovery", "10 DELAY[)\n20 READY[]\n", line_error(10, "parse error"), 1,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 20);
         emit_routine_call(g, "READY", false, true);
     }},
    // Characters no rule uses: '[' on its own, and bytes 0 and 128 to 255.
    {"open_bracket", "10 A = 1\n[\n20 END\n", line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
         emit_program_header(g);
         emit_program_header(g);
         emit_line_label(g, 20);
         emit_end_marker(g);
     }},
    {"high_byte", "10 A = 1\n\x80\n20 END\n", line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
         emit_program_header(g);
         emit_program_header(g);
         emit_line_label(g, 20);
         emit_end_marker(g);
     }},
    {"zero_byte", std::string("10 A = 1\n\0\n20 END\n", 18), line_error(10, "parse error"), 0,
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         store_constant(g, 1, "A");
         emit_program_header(g);
         emit_program_header(g);
         emit_line_label(g, 20);
         emit_end_marker(g);
     }},
};

class SyntaxErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrorTest, MessagesResultAndCode) {
    const ErrorCase& c = GetParam();
    ParseOutcome outcome = parse_source(c.source);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.code, expected_code(c.emits));
}

INSTANTIATE_TEST_SUITE_P(Sources, SyntaxErrorTest, ::testing::ValuesIn(error_cases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A source of `count` lines numbered from 1, each holding `statement`.
std::string numbered_lines(int count, const char* statement) {
    std::string source;
    for (int line = 1; line <= count; ++line) {
        source += std::to_string(line) + " " + statement + "\n";
    }
    return source;
}

// Every completed line keeps one stack entry until the end of input, so the
// 9999 usable entries bound the length of a program: two for the start state
// and the header, one per completed line, and those of the line being parsed.
struct StackLimitCase {
    const char* name;
    const char* statement;
    int lines;
    bool overflows;
    Emits line_code;  // the code of one line after its label
};

const StackLimitCase stack_limit_cases[] = {
    {"return_lines_fit", "RETURN", 9995, false, [](CodeGenerator& g) { emit_return(g); }},
    {"return_line_overflows", "RETURN", 9996, true, [](CodeGenerator& g) { emit_return(g); }},
    {"assignment_lines_fit", "A = 1", 9992, false, [](CodeGenerator& g) { store_constant(g, 1, "A"); }},
    {"assignment_line_overflows", "A = 1", 9993, true, [](CodeGenerator& g) { store_constant(g, 1, "A"); }},
};

class StackLimitTest : public ::testing::TestWithParam<StackLimitCase> {};

TEST_P(StackLimitTest, LinesUpToTheLimit) {
    const StackLimitCase& c = GetParam();
    ParseOutcome outcome = parse_source(numbered_lines(c.lines, c.statement));
    const int complete = c.overflows ? c.lines - 1 : c.lines;
    EXPECT_EQ(outcome.result, c.overflows ? 1 : 0);
    EXPECT_EQ(outcome.errors, c.overflows ? line_error(c.lines, "parser stack overflow") : "");
    // The overflow stops the parse at once: the last line has its label only.
    EXPECT_EQ(outcome.code, expected_code([&](CodeGenerator& g) {
                  for (int line = 1; line <= complete; ++line) {
                      emit_line_label(g, static_cast<std::int16_t>(line));
                      c.line_code(g);
                  }
                  if (c.overflows) {
                      emit_line_label(g, static_cast<std::int16_t>(c.lines));
                  }
              }));
}

INSTANTIATE_TEST_SUITE_P(Programs, StackLimitTest, ::testing::ValuesIn(stack_limit_cases),
                         [](const ::testing::TestParamInfo<StackLimitCase>& info) { return info.param.name; });

// Long right-recursive lists add to the depth of their own line only: a
// PRINT list of many items in one line of a short program still fits.
TEST(StackLimit, LongPrintListInOneLine) {
    std::string source = "10 PRINT 1";
    for (int item = 2; item <= 2000; ++item) {
        source += ", " + std::to_string(item);
    }
    ParseOutcome outcome = parse_source(source + "\n");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.code, expected_code([](CodeGenerator& g) {
                  emit_line_label(g, 10);
                  for (int item = 1; item <= 2000; ++item) {
                      emit_load_constant(g, static_cast<std::int16_t>(item));
                      print_value(g);
                  }
                  emit_newline_text(g);
              }));
}

}  // namespace
}  // namespace quillet::test
