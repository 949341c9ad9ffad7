// The order in which the parser's actions write code: each construct's
// operations after those of everything inside it, markers at their place,
// and the actions that read the current token run before the next is read.
#include <string>

#include <gtest/gtest.h>

#include "parse_harness.h"

namespace quillet::test {
namespace {

// One source and the operations it must lead to. The emits function drives a generator directly,
// and expect_compiled compares the code written that way with the code the parser had written for
// the source, so a case fixes both the order of the operations and their arguments.
struct ActionCase {
    // Becomes the last part of the test's name through case_name, so it may hold only letters,
    // digits and underscores and must be unique within its table.
    const char* name;
    std::string source;
    Emits emits;  // after the program header
};

// One source line each, with its actions in the order they must be performed.
const ActionCase worked_examples[] = {
    {"assignment_with_product", "10 A = K + D * 2\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // Operands are loaded strictly left to right, even where a later operator binds tighter:
         // K waits while D and 2 are loaded and multiplied, and only then does the add take K and
         // the product.
         emit_load_variable(g, "K");
         emit_load_variable(g, "D");
         emit_load_constant(g, 2);
         emit_multiply(g);
         emit_add(g);
         // The target stands first in the source, but its name has to be kept until the whole
         // right side is written, because the store needs the finished value.
         emit_store_variable(g, "A");
     }},
    {"for_head", "20 FOR I = 1 TO N\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 20);
         emit_load_constant(g, 1);
         // The start value is stored before the limit is loaded, so the limit expression is
         // evaluated when the loop variable already holds its start value.
         emit_store_variable(g, "I");
         emit_load_variable(g, "N");
         emit_loop_top(g);
     }},
    {"next", "30 NEXT I\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 30);
         emit_next(g, "I");
     }},
    {"if_greater", "40 IF (A > K) THEN 100\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 40);
         emit_load_variable(g, "A");
         emit_load_variable(g, "K");
         emit_if_jump(g, Relop::greater, "100");
     }},
    {"print_list_with_semicolon", "50 PRINT A, K + 1;\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 50);
         emit_load_variable(g, "A");
         // Each item is printed as soon as its own expression is complete, before any code of the
         // next item; loading both first would leave the values to be printed in the wrong order.
         print_value(g);
         emit_load_variable(g, "K");
         emit_load_constant(g, 1);
         emit_add(g);
         print_value(g);
     }},
    {"print_list_without_semicolon", "50 PRINT A, K + 1\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 50);
         emit_load_variable(g, "A");
         print_value(g);
         emit_load_variable(g, "K");
         emit_load_constant(g, 1);
         emit_add(g);
         print_value(g);
         // The one difference from the case above: without a closing semicolon the list ends with
         // the newline text.
         emit_newline_text(g);
     }},
    {"read_list", "60 READ X, Y\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 60);
         read_into(g, "X");
         read_into(g, "Y");
     }},
    {"memory_update", "70 MEM[H:L] = MEM[H:L] + 1\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 70);
         // This first H and L pair is the address to be written. It stays below everything the
         // right side loads until emit_mem_write takes address and value together, which is why
         // the same two variables are loaded again for the read.
         emit_load_variable(g, "H");
         emit_load_variable(g, "L");
         emit_load_variable(g, "H");
         emit_load_variable(g, "L");
         emit_mem_read(g);
         emit_load_constant(g, 1);
         emit_add(g);
         emit_mem_write(g);
     }},
    {"nested_routine_calls", "80 X = DELAY[READY[] + 1]\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 80);
         // The inner call comes first, since its result is part of the argument of DELAY. READY
         // must not replace the name DELAY that is still waiting for its closing bracket.
         emit_routine_call(g, "READY", 0, 1);
         emit_load_constant(g, 1);
         emit_add(g);
         emit_routine_call(g, "DELAY", 1, 1);
         emit_store_variable(g, "X");
     }},
    {"title_then_colon_statement", "90 TITLE Hello; : P1 = -X AND 15\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 90);
         // The text begins right after the keyword, so the blank is part of it. The semicolon ends
         // the text, is not copied, and also suppresses the newline text that the next case
         // expects.
         title_text(g, " Hello");
         emit_load_variable(g, "X");
         emit_negate(g);
         emit_load_constant(g, 15);
         emit_and(g);
         emit_store_register(g, "P1");
     }},
    {"title_to_end_of_line", "100 TITLE World\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 100);
         title_text(g, " World");
         emit_newline_text(g);
     }},
    {"remark_and_asm", "110 REM x : y\n120 ASM nop\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 110);
         // The colon inside the remark starts no statement: y gets no code and no error, and the
         // remark operation receives none of the text.
         remark(g);
         emit_line_label(g, 120);
         asm_line(g, " nop");
     }},
};

// Sources that compile without a syntax error.
const ActionCase accepted_edge_cases[] = {
    {"empty_source", "", [](CodeGenerator&) {}},
    {"white_space_only", " \t\n\n  \n", [](CodeGenerator&) {}},
    {"colon_statements_before_the_first_line", ": A = 1\n10 END\n",
     [](CodeGenerator& g) {
         // No line number has been read yet, so the statement is written without a label before
         // it.
         emit_load_constant(g, 1);
         emit_store_variable(g, "A");
         emit_line_label(g, 10);
         emit_end_marker(g);
     }},
    {"two_lines_on_one_physical_line", "10 A = 1 20 K = 2",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 1);
         emit_store_variable(g, "A");
         // A number after a complete statement is taken as the next line's number, with no newline
         // needed in between.
         emit_line_label(g, 20);
         emit_load_constant(g, 2);
         emit_store_variable(g, "K");
     }},
    {"statement_over_two_physical_lines", "10 A =\n5\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // A newline inside an unfinished statement counts as white space, so the 5 is the value
         // and not a new line number.
         emit_load_constant(g, 5);
         emit_store_variable(g, "A");
     }},
    {"colon_statement_has_no_label", "10 A = 1 : K = 2\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 1);
         emit_store_variable(g, "A");
         emit_load_constant(g, 2);
         emit_store_variable(g, "K");
     }},
    // the IF target is passed as written, the GOTO target as its value
    {"if_target_text_goto_target_value", "10 IF (A = K) THEN 0100\n20 GOTO 0100\n30 GOSUB 007\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_variable(g, "A");
         emit_load_variable(g, "K");
         emit_if_jump(g, Relop::equal, "0100");
         emit_line_label(g, 20);
         emit_goto(g, 100);
         emit_line_label(g, 30);
         emit_gosub(g, 7);
     }},
    {"if_less", "10 IF (A < 3) THEN 20\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_variable(g, "A");
         emit_load_constant(g, 3);
         emit_if_jump(g, Relop::less, "20");
     }},
    {"line_numbers_by_value_in_any_order", "0010 GOTO 5\n0 END\n10 RETURN\n40000 GOTO 40000\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_goto(g, 5);
         emit_line_label(g, 0);
         emit_end_marker(g);
         emit_line_label(g, 10);
         emit_return(g);
         // Line numbers wrap to signed 16 bits: 40000 - 65536 = -25536. Label and jump must wrap
         // alike, or the GOTO would name a label that is not there.
         emit_line_label(g, -25536);
         emit_goto(g, -25536);
     }},
    {"call_statement_without_argument", "10 DELAY[]\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // The first number is how many arguments were given, 0 or 1. The second is 1 when the
         // call stands as a value and 0 when it is a statement. DELAY[] as a statement is
         // therefore 0, 0, and DELAY[5] after X = is 1, 1.
         emit_routine_call(g, "DELAY", 0, 0);
     }},
    {"call_statement_with_argument", "10 DELAY[5]\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 5);
         emit_routine_call(g, "DELAY", 1, 0);
     }},
    {"call_as_value", "10 X = DELAY[5]\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 5);
         emit_routine_call(g, "DELAY", 1, 1);
         emit_store_variable(g, "X");
     }},
    // every call keeps the name its own marker saved
    {"calls_nested_on_both_sides", "10 F[G[1] + H[G[]]]\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // Traced from the inside: load 1, call G with it, call G without argument, hand that
         // result to H, add the results of G[1] and H, then call F as a statement. One shared name
         // instead of one per marker would make the outer calls come out as G.
         emit_load_constant(g, 1);
         emit_routine_call(g, "G", 1, 1);
         emit_routine_call(g, "G", 0, 1);
         emit_routine_call(g, "H", 1, 1);
         emit_add(g);
         emit_routine_call(g, "F", 1, 0);
     }},
    {"names_longer_than_nine_kept_whole", "10 LONGVARIABLE1 = LONGROUTINENAME[] : FOR COUNTER2345 = 1 TO 2\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_routine_call(g, "LONGROUTINENAME", 0, 1);
         emit_store_variable(g, "LONGVARIABLE1");
         emit_load_constant(g, 1);
         emit_store_variable(g, "COUNTER2345");
         emit_load_constant(g, 2);
         emit_loop_top(g);
     }},
    {"register_operand_and_target_as_written", "10 acc = Psw + b\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // Registers are recognised in any mix of cases, but the operation gets the spelling of
         // the source, not a folded one.
         emit_load_register(g, "Psw");
         emit_load_register(g, "b");
         emit_add(g);
         emit_store_register(g, "acc");
     }},
    {"title_takes_colon_and_blank", "10 TITLE AB:CD\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         title_text(g, " AB:CD");
         emit_newline_text(g);
     }},
    {"title_ends_at_semicolon_before_a_statement", "10 TITLE AB; : PRINT 1\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         title_text(g, " AB");
         emit_load_constant(g, 1);
         print_value(g);
         // This newline text belongs to the PRINT, which has no closing semicolon; the title's own
         // was suppressed by its semicolon.
         emit_newline_text(g);
     }},
    {"title_at_end_of_input", "10 TITLE Hi",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         title_text(g, " Hi");
         emit_newline_text(g);
     }},
    {"remark_swallows_a_print", "10 REM A : PRINT 1\n20 END\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         remark(g);
         emit_line_label(g, 20);
         emit_end_marker(g);
     }},
    {"remark_text_starts_at_the_colon", "10 REM:X\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         remark(g);
     }},
    {"remark_at_end_of_input", "10 REM end",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         remark(g);
     }},
    {"asm_copies_keywords_and_separators", "10 ASM\tmov\ta,#1 ; PRINT : GOTO 10\n20 ASM\tnop",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // Everything from the character after the keyword to the end of the line is copied, the
         // leading tab included. Unlike in a title, a semicolon does not end the text, and no
         // newline text follows.
         asm_line(g, "\tmov\ta,#1 ; PRINT : GOTO 10");
         emit_line_label(g, 20);
         asm_line(g, "\tnop");
     }},
    // Raw lines longer than the buffer the statements keep, each followed by
    // a short one: nothing of a longer text stays behind in a shorter one.
    {"long_raw_lines_then_short_ones",
     std::string("10 ASM ") + std::string(70000, 'a') + "\n20 ASM\tnop\n30 TITLE " + std::string(70000, 'b') +
         "\n40 TITLE c\n50 REM " + std::string(70000, 'r') + "\n60 ASM d\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // The blank after the keyword counts too, so 70001 characters must arrive in one piece.
         asm_line(g, std::string(1, ' ') + std::string(70000, 'a'));
         emit_line_label(g, 20);
         asm_line(g, "\tnop");
         emit_line_label(g, 30);
         title_text(g, std::string(1, ' ') + std::string(70000, 'b'));
         emit_newline_text(g);
         emit_line_label(g, 40);
         title_text(g, " c");
         emit_newline_text(g);
         emit_line_label(g, 50);
         remark(g);
         emit_line_label(g, 60);
         asm_line(g, " d");
     }},
    {"statements_after_end_are_compiled", "10 END\n20 PRINT 1\n30 END\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // END only writes its marker. Parsing goes on, and a second END writes a second marker.
         emit_end_marker(g);
         emit_line_label(g, 20);
         emit_load_constant(g, 1);
         print_value(g);
         emit_newline_text(g);
         emit_line_label(g, 30);
         emit_end_marker(g);
     }},
    {"for_next_with_a_statement_inside", "10 FOR I = 1 TO 3 : P1 = I : NEXT I\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         emit_load_constant(g, 1);
         emit_store_variable(g, "I");
         emit_load_constant(g, 3);
         emit_loop_top(g);
         emit_load_variable(g, "I");
         emit_store_register(g, "P1");
         emit_next(g, "I");
     }},
    {"memory_write_with_constant_address", "10 MEM[0:255] = 1\n",
     [](CodeGenerator& g) {
         emit_line_label(g, 10);
         // High part, low part and then the value are loaded in source order, the order in which
         // the memory write relies on finding them.
         emit_load_constant(g, 0);
         emit_load_constant(g, 255);
         emit_load_constant(g, 1);
         emit_mem_write(g);
     }},
};

// Both fixtures are empty; they exist as two types so that each table can be instantiated under
// its own suite name.
class WorkedExampleTest : public ::testing::TestWithParam<ActionCase> {};
class AcceptedEdgeCaseTest : public ::testing::TestWithParam<ActionCase> {};

// Checks that the source parses with result 0 and no message before comparing the code. As the
// expected text comes from the generator's own operations, a changed template alters both sides
// alike: these tests guard order and arguments, not the instructions themselves.
void expect_compiled(const ActionCase& c) {
    ParseOutcome outcome = parse_source(c.source);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.code, expected_code(c.emits));
}

TEST_P(WorkedExampleTest, ActionsInOrder) { expect_compiled(GetParam()); }
TEST_P(AcceptedEdgeCaseTest, ActionsInOrder) { expect_compiled(GetParam()); }

// GoogleTest would otherwise number the cases. With this a failure reads, for example,
// Lines/WorkedExampleTest.ActionsInOrder/for_head.
auto case_name = [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Lines, WorkedExampleTest, ::testing::ValuesIn(worked_examples), case_name);
INSTANTIATE_TEST_SUITE_P(Sources, AcceptedEdgeCaseTest, ::testing::ValuesIn(accepted_edge_cases), case_name);

// Operator precedence and left associativity: the order in which the
// operators' code is written for X = expression.
struct PrecedenceCase {
    const char* name;
    // Only the right side of the assignment; the test puts "10 X = " before it and a newline after
    // it.
    const char* expression;
    // Writes the expression's operations alone. The test adds the line label before them and the
    // store after them.
    Emits emits;
};

void var(CodeGenerator& g, const char* name) { emit_load_variable(g, name); }

// Each expected order shows one grouping. As operands are always loaded left to right, only the
// places of the operators tell two groupings apart.
const PrecedenceCase precedence_cases[] = {
    {"negation_before_modulo", "-A MOD D",
     [](CodeGenerator& g) {
         var(g, "A");
         // Grouped as (-A) MOD D. If the minus covered the whole remainder, the negation would
         // come after emit_modulo.
         emit_negate(g);
         var(g, "D");
         emit_modulo(g);
     }},
    {"and_before_or", "A OR D AND E",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         var(g, "E");
         emit_and(g);
         emit_or(g);
     }},
    {"plus_before_and", "A + D AND E",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         emit_add(g);
         var(g, "E");
         emit_and(g);
     }},
    {"all_levels_rising", "A OR D XOR E AND F + G * H",
     [](CodeGenerator& g) {
         // Every operator binds tighter than the one before it, so none can be written until H is
         // loaded. Then they come out in reverse: multiply, add, and, xor, or.
         for (const char* v : {"A", "D", "E", "F", "G", "H"}) {
             var(g, v);
         }
         emit_multiply(g);
         emit_add(g);
         emit_and(g);
         emit_xor(g);
         emit_or(g);
     }},
    {"all_levels_falling", "A * D + E AND F XOR G OR H",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         // The opposite of the rising case: each operator binds tighter than the next, so it is
         // written as soon as its right operand is loaded, before the following operand.
         emit_multiply(g);
         var(g, "E");
         emit_add(g);
         var(g, "F");
         emit_and(g);
         var(g, "G");
         emit_xor(g);
         var(g, "H");
         emit_or(g);
     }},
    {"subtraction_left_associative", "A - D - E",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         // The first subtraction comes before E is loaded. With 9, 4 and 3 this gives (9 - 4) - 3
         // = 2; grouped from the right it would be 9 - (4 - 3) = 8.
         emit_subtract(g);
         var(g, "E");
         emit_subtract(g);
     }},
    {"multiplicative_level_left_associative", "A / D * E MOD F",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         // Division, multiplication and MOD share one level, so this is ((A / D) * E) MOD F, in
         // plain source order.
         emit_divide(g);
         var(g, "E");
         emit_multiply(g);
         var(g, "F");
         emit_modulo(g);
     }},
    {"minus_of_negation", "A - -D",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         // The second minus is a sign belonging to D, so it is written before the subtraction that
         // uses the result.
         emit_negate(g);
         emit_subtract(g);
     }},
    {"double_negation", "- - A",
     [](CodeGenerator& g) {
         var(g, "A");
         emit_negate(g);
         emit_negate(g);
     }},
    {"parentheses_group_first", "(A + D) * E",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         emit_add(g);
         var(g, "E");
         emit_multiply(g);
     }},
    {"memory_read_operand", "MEM[A:D + 1] - 1",
     [](CodeGenerator& g) {
         var(g, "A");
         var(g, "D");
         emit_load_constant(g, 1);
         // The sum is only the part of the address after the colon. It has to be complete before
         // the read, and the subtraction outside the brackets then works on the value read.
         emit_add(g);
         emit_mem_read(g);
         emit_load_constant(g, 1);
         emit_subtract(g);
     }},
};

class PrecedenceTest : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(PrecedenceTest, InGroupingOrder) {
    const PrecedenceCase& c = GetParam();
    ParseOutcome outcome = parse_source(std::string("10 X = ") + c.expression + "\n");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errors, "");
    // Wraps the case's own operations in those of the fixed "10 X = " prefix; label number and
    // target here must match that text.
    EXPECT_EQ(outcome.code, expected_code([&](CodeGenerator& g) {
                  emit_line_label(g, 10);
                  c.emits(g);
                  emit_store_variable(g, "X");
              }));
}

INSTANTIATE_TEST_SUITE_P(Expressions, PrecedenceTest, ::testing::ValuesIn(precedence_cases),
                         [](const ::testing::TestParamInfo<PrecedenceCase>& info) { return info.param.name; });

// Names reach the variable list as the scanner reads them; raw text never does.
TEST(ParseVariables, RawTextNamesNoVariable) {
    // X, Y and Z stand only in remark, title and assembler text, so the list must stay empty.
    EXPECT_EQ(parse_source("10 REM:X\n20 TITLE Y\n30 ASM\tmov\ta,Z\n").variables, std::vector<std::string>{});
    // The list comes out with the latest name first: X, Y, Z in reading order gives Z, Y, X. The
    // lower-case x adds no fourth entry, since it is the same variable as X.
    EXPECT_EQ(parse_source("10 X = Y\n20 READ Z, x\n").variables, (std::vector<std::string>{"Z", "Y", "X"}));
}

}  // namespace
}  // namespace quillet::test
