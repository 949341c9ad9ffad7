// One small program per finding, with the exact messages and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_harness.h"

namespace quillet_test {
namespace {

// Checks the findings end to end: a table row holds a program, an optional library, the exact text
// expected on standard error and the exit status, and one parameterized test writes the files,
// runs the checker in-process and compares the results. Two further fixtures build their programs
// in loops, because they probe limits that take thousands of lines: the parser's stack and the 64
// KB of code memory. Each of those tries a program just inside the limit and one just past it.
// Files must be written before each run, and a later write to P.BAS replaces the program of the
// run before.
struct Case {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // made of letters, digits and underscores; GoogleTest refuses a duplicate or another character
    // when it registers the tests.
    const char* name;
    // A std::string and not a character pointer, because a program may contain a zero byte:
    // zero_in_title uses the s suffix so that the text after the \0 is kept. Other rows build
    // names of up to 1100 characters by concatenation.
    std::string program;
    // Empty means that no library is named at all, and that changes the findings: without one, a
    // call to an unknown routine is not reported (routines_unchecked_without_libraries), while
    // with one it is an error (routine_in_no_library).
    std::string library;  // written to L.ASM and given with -l when not empty
    std::string messages;
    // 1 as soon as one message is an error, 0 when there are only warnings or no messages. The 2
    // of usage problems and unreadable files does not occur in the table.
    int status;
};

using namespace std::string_literals;

// A new row must avoid side findings, since every message is compared: an END with lines after it,
// or a variable read but never given a value, adds a warning of its own. Some numbers in the rows
// are worked out: 65580 - 65536 leaves 44, the same byte as 300 - 256; label 40000 wraps to 40000
// - 65536 = -25536; and in the longest-token rows the name starts at offset 513, from 6 characters
// of "1 REM ", 500 of filler, a newline and 6 of "2 Y = ". Changing the filler's length moves that
// offset and with it the limit being tested.
const std::vector<Case> cases = {
    {"clean",
     "10 REM sums\n20 READ X, Y\n30 Z = X + Y * 2\n40 PRINT Z;\n50 FOR I = 1 TO 3\n60 P1 = I\n70 NEXT I\n"
     "80 GOSUB 200\n90 GOTO 90\n200 TITLE done\n210 RETURN\n",
     "", "", 0},

    // Syntax errors, each with the habit it comes from.
    {"quoted_string", "10 PRINT \"Hello\"\n", "",
     "P.BAS:1: error: line 10: syntax error at '\"': PRINT prints numbers only; for text write TITLE Hello\n", 1},
    {"if_without_parentheses", "10 IF X > 5 THEN 50\n50 END\n", "",
     "P.BAS:1: error: line 10: syntax error at 'X': the IF test needs parentheses: IF (A > B) THEN 100\n", 1},
    {"greater_or_equal", "10 X = 1\n20 IF (X >= 1) THEN 10\n", "",
     "P.BAS:2: error: line 20: syntax error at '=': >= is not a test here (only >, < and = are): A >= B holds when "
     "A < B does not, so jump with IF (A < B) past a GOTO\n",
     1},
    {"less_or_equal", "10 X = 1\n20 IF (X <= 1) THEN 10\n", "",
     "P.BAS:2: error: line 20: syntax error at '=': <= is not a test here (only >, < and = are): A <= B holds when "
     "A > B does not, so jump with IF (A > B) past a GOTO\n",
     1},
    {"not_equal", "10 X = 1\n20 IF (X <> 1) THEN 10\n", "",
     "P.BAS:2: error: line 20: syntax error at '>': <> is not a test here (only >, < and = are): A <> B holds when "
     "A = B does not, so jump with IF (A = B) past a GOTO\n",
     1},
    {"let", "10 LET X = 5\n", "",
     "P.BAS:1: error: line 10: syntax error at 'X': there is no LET: write the assignment alone (X = 5)\n", 1},
    {"statement_after_then", "10 X = 1\n20 IF (X > 0) THEN PRINT X\n", "",
     "P.BAS:2: error: line 20: syntax error at 'PRINT': only a line number may follow THEN: put the statement on a "
     "line of its own and give its number\n",
     1},
    {"if_goto", "10 X = 1\n20 IF (X > 0) GOTO 10\n", "",
     "P.BAS:2: error: line 20: syntax error at 'GOTO': IF jumps with THEN: IF (A > B) THEN 100\n", 1},
    {"if_without_then", "10 X = 1\n20 IF (X > 0) PRINT X\n", "",
     "P.BAS:2: error: line 20: syntax error at 'PRINT': the IF test must be followed by THEN and a line number: "
     "IF (A > B) THEN 100\n",
     1},
    // The parser sees the mistake only at the next line's number; the NEXT
    // it swallowed is not reported missing.
    {"next_without_variable", "10 FOR I = 1 TO 3\n20 NEXT\n30 END\n", "",
     "P.BAS:2: error: line 20: syntax error after 'NEXT': NEXT needs its loop variable: NEXT I\n", 1},
    {"misspelled_keyword", "10 PRNT X\n", "",
     "P.BAS:1: error: line 10: syntax error at 'X': PRNT is read as a variable name: did you mean PRINT?\n", 1},
    {"keyword_glued_to_number", "10 GOTO10\n", "",
     "P.BAS:1: error: line 10: syntax error after 'GOTO10': GOTO10 is read as one name: put a blank after GOTO "
     "(GOTO 10)\n",
     1},
    {"no_line_number", "10 X = 1\nPRINT X\n", "",
     "P.BAS:2: error: line 10: syntax error at 'PRINT': a statement needs a line number, or ':' to continue the "
     "line before it\n",
     1},
    {"two_statements_without_colon", "10 X = 1 Y = 2\n", "",
     "P.BAS:1: error: line 10: syntax error at 'Y': two statements on one line need ':' between them\n", 1},
    // The statement takes the next line's number as its value.
    {"statement_cut_short", "10 X = 1 +\n20 X = 1\n", "",
     "P.BAS:1: error: line 10: syntax error after '+': the statement before ends too early, so 20 was read as "
     "its last value, not as a line number\n",
     1},
    {"bare_print", "10 PRINT\n20 X = 1\n", "",
     "P.BAS:1: error: line 10: syntax error after 'PRINT': PRINT needs a value (PRINT X); for an empty line write "
     "TITLE with nothing after it\n",
     1},
    {"stray_byte", "10 X = 1 \x80\n"s, "", "P.BAS:1: error: line 10: syntax error at the byte 0x80\n", 1},
    {"crlf_lines", "10 X = 1\r\n20 Y = X\r\n30 PRINT \"Y\"\r\n", "",
     "P.BAS:3: error: line 30: syntax error at '\"': PRINT prints numbers only; for text write TITLE Hello\n", 1},

    // A beginner's slips, each with its fix at the line of the token.
    {"byte_order_mark", "\xef\xbb\xbf" "10 X = 1\n20 PRINT X\n30 GOTO 30\n", "",
     "P.BAS:1: error: line 0: syntax error at the byte 0xef: the file starts with a UTF-8 byte-order mark (the "
     "bytes 0xef 0xbb 0xbf that some editors write): save it as plain text (ASCII) without one\n",
     1},
    // The compiler stops twice at line 10 (at B, and at TO after taking
    // B = 1 for an assignment) and once at line 30.
    {"register_as_loop_variable", "10 FOR B = 1 TO 3\n20 PRINT 1\n30 NEXT B\n40 GOTO 40\n", "",
     "P.BAS:1: error: line 10: syntax error at 'B': B is the register B, not a variable: call the variable B1\n"
     "P.BAS:1: error: line 10: syntax error at 'TO': this TO belongs to the FOR before it, whose B is the register "
     "B, not a variable: call the variable B1\n"
     "P.BAS:3: error: line 30: syntax error at 'B': B is the register B, not a variable: call the variable B1\n",
     1},
    {"register_read", "10 READ X, acc\n20 GOTO 20\n", "",
     "P.BAS:1: error: line 10: syntax error at 'acc': acc is the register ACC, not a variable: call the variable "
     "ACC1\n",
     1},
    {"bare_print_at_the_end", "10 X = 1\n20 PRINT\n", "",
     "P.BAS:2: error: line 20: syntax error after 'PRINT': PRINT needs a value (PRINT X); for an empty line write "
     "TITLE with nothing after it\n",
     1},
    {"trailing_colon", "10 X = 1 :\n20 PRINT X\n", "",
     "P.BAS:1: error: line 10: syntax error after ':': a ':' must be followed by a statement: remove the ':' at the "
     "end of the line\n",
     1},
    {"mem_without_colon", "10 X = MEM[1]\n20 PRINT X\n", "",
     "P.BAS:1: error: line 10: syntax error at ']': MEM takes a high and a low address byte with ':' between them: "
     "MEM[0:1]\n",
     1},
    {"power_operator", "10 X = 2\n20 Y = X ^ 2\n", "",
     "P.BAS:2: error: line 20: syntax error at '^': there is no ^ (power): multiply instead (X * X); the operators "
     "are +, -, *, /, MOD, AND, OR and XOR\n",
     1},
    {"remainder_operator", "10 X = 2\n20 Y = X % 2\n", "",
     "P.BAS:2: error: line 20: syntax error at '%': there is no %: for the remainder write MOD (X MOD 3); the "
     "operators are +, -, *, /, MOD, AND, OR and XOR\n",
     1},
    // The parser finds the ')' missing at the next line's number.
    {"parenthesis_missing_at_line_end", "10 X = (2 + 3\n20 PRINT X\n", "",
     "P.BAS:1: error: line 10: syntax error after '3': a ')' is missing: every '(' needs its ')'\n", 1},
    {"parenthesis_missing_before_then", "10 X = 1\n20 IF (X > (1 THEN 10\n", "",
     "P.BAS:2: error: line 20: syntax error at 'THEN': a ')' is missing: every '(' needs its ')'\n", 1},
    {"step", "10 FOR I = 1 TO 9 STEP 2\n20 NEXT I\n", "",
     "P.BAS:1: error: line 10: syntax error at 'STEP': there is no STEP: a FOR loop counts up by one; for another "
     "step count by one and scale the value (FOR I = 1 TO 5: X = I * 2), or count with your own variable, IF and "
     "GOTO\n",
     1},
    {"keyword_one_letter_doubled", "10 GOTTO 10\n", "",
     "P.BAS:1: error: line 10: syntax error at '10': GOTTO is read as a variable name: did you mean GOTO?\n", 1},
    // A PRINT list over several physical lines: the error is at the token's line.
    {"error_on_a_continued_physical_line", "10 X = 1\n20 PRINT X,\nX,\n\"X\"\n", "",
     "P.BAS:4: error: line 20: syntax error at '\"': PRINT prints numbers only; for text write TITLE Hello\n", 1},

    // Other errors.
    {"missing_targets", "10 GOTO 50\n20 GOSUB 60\n30 IF (X = 1) THEN 70\n35 IF (X = 1) THEN 040\n40 X = 0\n", "",
     "P.BAS:1: error: line 10: GOTO 50: there is no line 50\n"
     "P.BAS:2: error: line 20: GOSUB 60: there is no line 60\n"
     "P.BAS:3: error: line 30: THEN 70: there is no line 70\n"
     "P.BAS:4: error: line 35: THEN 040 jumps to the label .L040, but line 40 is labelled .L40: write THEN 40\n",
     1},
    // The NEXT the error swallowed is not reported missing.
    {"next_swallowed_by_an_error", "10 FOR I = 1 TO 3\n20 NEXT (I)\n30 GOTO 30\n", "",
     "P.BAS:2: error: line 20: syntax error at '(': NEXT needs its loop variable: NEXT I\n", 1},
    // Lines as the compiled program labels them while the parser recovers:
    // here .L10 is written for lines 10 and 20, and .L30 for line 30 ...
    {"labels_written_during_recovery", "10 PRINT (1\n20 GOTO 30\n30 GOTO 20\n40 GOTO 40\n", "",
     "P.BAS:1: error: line 10: syntax error after '1': a ')' is missing: every '(' needs its ')'\n"
     "P.BAS:3: error: line 30: GOTO 20: there is no line 20\n",
     1},
    // ... and here line 30's number is taken as the value of line 20.
    {"line_number_taken_as_a_value", "10 GOTO 30\n20 X = 1 +\n30 GOTO 10\n", "",
     "P.BAS:1: error: line 10: GOTO 30: there is no line 30\n"
     "P.BAS:2: error: line 20: syntax error after '+': the statement before ends too early, so 30 was read as its "
     "last value, not as a line number\n",
     1},
    {"line_number_twice", "10 X = 1\n20 PRINT X\n020 PRINT X\n", "",
     "P.BAS:3: error: line 20: line number 20 is used twice (first on physical line 2): the assembler rejects the "
     "second label .L20\n",
     1},
    {"next_without_for", "10 FOR I = 1 TO 2\n20 NEXT I\n30 NEXT I\n", "",
     "P.BAS:3: error: line 30: NEXT I without an open FOR loop: it jumps to a loop head that no FOR defines\n", 1},
    {"name_clashes", "10 START = 1\n20 Basint = 2\n30 Delay = 3\n40 PRINT[1]\n50 DELAY[]\n", "delay:\n\tret\nprint:\n\tret\n",
     "P.BAS:1: error: line 10: variable START has the name of the program's entry label start, and the assembler "
     "takes both for one name: rename the variable\n"
     "P.BAS:2: error: line 20: variable Basint has the name of the runtime library's label basint, and the "
     "assembler takes both for one name: rename the variable\n"
     "P.BAS:3: error: line 30: variable Delay has the name of the label delay in the library L.ASM, and the "
     "assembler takes both for one name: rename the variable\n",
     1},
    {"routine_in_no_library", "10 DELAY[5]\n20 X = WAIT[]\n30 Y = wait[X]\n40 PRINT[Y]\n", "DELAY:\n\tret\n",
     "P.BAS:2: error: line 20: routine WAIT is defined neither by the runtime nor by a library given with -l\n", 1},
    {"routines_unchecked_without_libraries", "10 DELAY[5]\n", "", "", 0},
    {"line_number_above_32767", "10 X = 0\n20 IF (X = 0) THEN 40000\n40000 GOTO 10\n", "",
     "P.BAS:2: error: line 20: THEN 40000 jumps to the label .L40000, but line 40000 is labelled .L-25536\n"
     "P.BAS:3: error: line 40000: line number 40000 is above 32767: its label is printed as .L-25536, which the "
     "assembler rejects; use a number up to 32767\n",
     1},
    // The scanner holds 511 characters of a token wherever it starts, up to
    // 1022 where it starts early in one of its 512-character reads.
    {"token_too_long_for_the_scanner", "10 X = 1\n20 Y = " + std::string(1100, 'A') + "\n", "",
     "P.BAS:2: error: line 20: a name of more than 511 characters here is too long for the compiler's scanner: it "
     "holds up to 511 characters of a name, number or run of blanks wherever it stands (up to 1022 where it happens "
     "to start early in a block of its reads), and stops here with \"flex input buffer overflowed\"; shorten it to "
     "511 characters or fewer\n",
     1},
    {"longest_token_everywhere", "10 " + std::string(511, 'A') + " = 1\n20 PRINT " + std::string(511, 'A') + "\n",
     "", "", 0},
    {"token_long_but_fits_here", "10 X = 1\n20 Y = " + std::string(600, 'A') + "\n", "",
     "P.BAS:2: warning: line 20: this name has 600 characters: the compiler's scanner holds a name or number of up "
     "to 511 characters wherever it stands, a longer one only where it happens to start early in a block of the "
     "scanner's reads (so an edit before it can stop the compiler); shorten it to 511 characters or fewer\n"
     "P.BAS:2: warning: line 20: " + std::string(600, 'A') + " is read but never given a value (by an assignment, "
     "READ or FOR): external memory does not start at zero\n",
     0},
    // Where a name starts decides how much of it the scanner's buffer holds:
    // at offset 513, 1022 characters fit and 1023 do not (no place holds 1023).
    {"longest_token_where_it_fits", "1 REM " + std::string(500, 'r') + "\n2 Y = " + std::string(1022, 'A') + "\n",
     "",
     "P.BAS:2: warning: line 2: this name has 1022 characters: the compiler's scanner holds a name or number of up "
     "to 511 characters wherever it stands, a longer one only where it happens to start early in a block of the "
     "scanner's reads (so an edit before it can stop the compiler); shorten it to 511 characters or fewer\n"
     "P.BAS:2: warning: line 2: " + std::string(1022, 'A') + " is read but never given a value (by an assignment, "
     "READ or FOR): external memory does not start at zero\n",
     0},
    {"token_one_longer_where_it_fits", "1 REM " + std::string(500, 'r') + "\n2 Y = " + std::string(1023, 'A') + "\n",
     "",
     "P.BAS:2: error: line 2: a name of more than 511 characters here is too long for the compiler's scanner: it "
     "holds up to 511 characters of a name, number or run of blanks wherever it stands (up to 1022 where it happens "
     "to start early in a block of its reads), and stops here with \"flex input buffer overflowed\"; shorten it to "
     "511 characters or fewer\n",
     1},
    {"zero_in_title", "10 TITLE a\0b\n20 TITLE ab\n"s, "",
     "P.BAS:1: error: line 10: a zero byte in the TITLE text ends it early for the title routine, and the text "
     "bytes after it run as instructions\n",
     1},

    // Warnings: the program compiles, so the status stays 0.
    // In a line with a syntax error a name may be a word the error left.
    {"names_differing_in_case_in_a_damaged_line", "10 X = 1\n20 PRINT x +\n30 GOTO 30\n", "",
     "P.BAS:2: error: line 20: syntax error after '+': the statement before ends too early, so 30 was read as its "
     "last value, not as a line number\n",
     1},
    {"constants_above_255", "10 X = 300\n20 MEM[1:256] = 65580\n", "",
     "P.BAS:1: warning: line 10: constant 300 is above 255: the chip holds 44 (300 modulo 256)\n"
     "P.BAS:2: warning: line 20: MEM address byte 256 is above 255: the chip uses 0 (256 modulo 256)\n"
     "P.BAS:2: warning: line 20: constant 65580 is above 255: the chip holds 44 (65580 modulo 256)\n",
     0},
    {"same_constant_once_a_line", "10 X = 300 + 300 : Y = 300\n20 Z = 300\n", "",
     "P.BAS:1: warning: line 10: constant 300 is above 255: the chip holds 44 (300 modulo 256)\n"
     "P.BAS:2: warning: line 20: constant 300 is above 255: the chip holds 44 (300 modulo 256)\n",
     0},
    {"registers_in_use", "10 B = 7\n20 SP = 200\n30 sbuf = 65\n40 P1 = 3\n", "",
     "P.BAS:1: warning: line 10: assigning B: the generated code uses B in every operation on two values, every IF "
     "and every NEXT, so the value does not stay there; use a variable\n"
     "P.BAS:2: warning: line 20: assigning SP: SP is the stack pointer that holds the values being calculated, the "
     "FOR limits and the return addresses: changing it wrecks the stack\n"
     "P.BAS:3: warning: line 30: assigning sbuf: the serial runtime sends and receives through SBUF: writing it "
     "sends a byte on the serial line and can cut into PRINT and TITLE output\n",
     0},
    {"end_before_more_lines", "10 X = 1\n20 END\n30 PRINT X\n", "",
     "P.BAS:2: warning: line 20: END does not stop the program: line 30 runs next; to stop, use a line that jumps "
     "to itself (20 GOTO 20)\n",
     0},
    {"jumps_out_of_a_loop", "10 FOR I = 1 TO 3\n20 IF (I = 2) THEN 50\n30 GOTO 10\n35 GOTO 40\n40 NEXT I\n50 END\n",
     "",
     "P.BAS:2: warning: line 20: THEN 50 leaves the FOR I loop of line 10: its limit byte stays on the stack, and "
     "each such jump leaves more, until the stack overflows; leave a loop through its NEXT\n"
     "P.BAS:3: warning: line 30: GOTO 10 leaves the FOR I loop of line 10: its limit byte stays on the stack, and "
     "each such jump leaves more, until the stack overflows; leave a loop through its NEXT\n",
     0},
    {"jump_out_of_two_loops",
     "10 FOR I = 1 TO 2\n20 FOR J = 1 TO 2\n30 GOTO 60\n35 GOTO 40\n40 NEXT J\n50 NEXT I\n60 END\n", "",
     "P.BAS:3: warning: line 30: GOTO 60 leaves 2 open FOR loops (the innermost is the FOR J loop of line 20): "
     "their limit bytes stay on the stack, and each such jump leaves more, until the stack overflows; leave a loop "
     "through its NEXT\n",
     0},
    {"jump_into_a_loop", "10 GOTO 30\n20 FOR I = 1 TO 3\n30 PRINT I\n40 NEXT I\n50 GOTO 50\n", "",
     "P.BAS:1: warning: line 10: GOTO 30 jumps into the FOR I loop of line 20 from outside it: its NEXT then takes "
     "a limit byte that no FOR pushed, and the stack loses its balance; enter a loop only through its FOR\n",
     0},
    {"jump_back_into_a_loop", "10 FOR I = 1 TO 3\n20 PRINT I\n30 NEXT I\n40 IF (I = 4) THEN 20\n50 GOTO 50\n", "",
     "P.BAS:4: warning: line 40: THEN 20 jumps into the FOR I loop of line 10 from outside it: its NEXT then takes "
     "a limit byte that no FOR pushed, and the stack loses its balance; enter a loop only through its FOR\n",
     0},
    {"jump_within_a_loop_and_to_its_next", "10 FOR I = 1 TO 3\n20 GOTO 40\n30 PRINT I\n40 NEXT I\n50 GOTO 50\n",
     "", "", 0},
    {"return_inside_a_loop", "10 GOSUB 100\n20 GOTO 20\n100 FOR I = 1 TO 3\n110 RETURN\n120 NEXT I\n", "",
     "P.BAS:4: warning: line 110: RETURN inside the FOR I loop of line 100: RETURN takes the loop's limit byte for "
     "the return address of a GOSUB and jumps astray; close the loop with its NEXT before RETURN\n",
     0},
    {"return_after_a_loop", "10 GOSUB 100\n20 GOTO 20\n100 FOR I = 1 TO 3\n110 NEXT I\n120 RETURN\n", "", "", 0},
    {"division_by_zero", "10 X = 7 / 0 + 8 / 0\n20 Y = X MOD (00)\n30 PRINT Y / 2\n", "",
     "P.BAS:1: warning: line 10: division by the constant 0: the result is not defined (the chip's runtime gives a "
     "meaningless value); divide by a number other than 0\n"
     "P.BAS:2: warning: line 20: MOD by the constant 0: the result is not defined (the chip's runtime gives a "
     "meaningless value); divide by a number other than 0\n",
     0},
    {"names_differing_in_case", "10 Total = 1\n20 PRINT TOTAL\n30 PRINT Total + total\n40 GOTO 40\n", "",
     "P.BAS:2: warning: line 20: TOTAL and Total differ only in letter case: they are one variable (the compiler "
     "keeps one byte for both, and the assembler, through quillet-sdas, gives both one spelling); write the name "
     "one way\n"
     "P.BAS:3: warning: line 30: total and Total differ only in letter case: they are one variable (the compiler "
     "keeps one byte for both, and the assembler, through quillet-sdas, gives both one spelling); write the name "
     "one way\n",
     0},
    {"loop_never_closed", "10 FOR I = 1 TO 3\n20 PRINT I\n", "",
     "P.BAS:1: warning: line 10: FOR I is never closed by a NEXT: its limit byte stays on the stack\n", 0},
    {"next_of_another_variable", "10 FOR I = 1 TO 3\n20 NEXT J\n", "",
     "P.BAS:2: warning: line 20: NEXT J closes the FOR I loop of line 10: J is stepped and tested against I's "
     "limit; write NEXT I\n",
     0},
    {"subroutine_reached_by_falling_through", "10 GOSUB 30\n20 END\n30 RETURN\n", "",
     "P.BAS:2: warning: line 20: END does not stop the program: line 30 runs next; to stop, use a line that jumps "
     "to itself (20 GOTO 20)\n"
     "P.BAS:3: warning: line 30: line 30 is called by GOSUB (line 10) but is also reached from the line before it "
     "(END does not stop the program): its RETURN then finds no GOSUB to return to; end the code before it with a "
     "GOTO\n",
     0},
    {"subroutine_after_a_jump", "10 GOSUB 30\n20 GOTO 20\n30 RETURN\n", "", "", 0},
    {"read_before_any_value", "10 PRINT X\n20 Y = X + 1\n30 ASM\tmov\tdptr,#Z\n40 PRINT Z\n", "",
     "P.BAS:1: warning: line 10: X is read but never given a value (by an assignment, READ or FOR): external "
     "memory does not start at zero\n",
     0},
    {"library_label_filtered_out", "10 END\n", "start1:\n\tpush\tacc\nhere:\tpop\tacc\n\tret\n",
     "L.ASM:3: warning: label here is on a line that the compiler's push/pop filter removes (a push\\tacc line "
     "directly followed by a pop\\tacc line), so the label is lost: put it on a line of its own\n",
     0},
};

// WithParamInterface adds only the parameter, not a second test base class. TestWithParam would
// not do here, since ScratchDirTest already brings in testing::Test.
class FindingsTest : public ScratchDirTest, public ::testing::WithParamInterface<Case> {};

// Runs once for each row of the table. The row's program, and its library if there is one, become
// files, the checker gets their names as its arguments, and all three results are compared. The
// checks use EXPECT, so a wrong message does not hide a wrong status in the same run.
TEST_P(FindingsTest, ReportsExactlyTheExpectedMessages) {
    const Case& c = GetParam();
    // The names P.BAS and L.ASM are part of the expected text: syntax errors start with "P.BAS:",
    // and the name_clashes and library_label_filtered_out rows quote L.ASM. Renaming a file here
    // means changing the table as well.
    write_bytes("P.BAS", c.program);
    std::vector<std::string> words = {"P.BAS"};
    // The option is left out altogether for an empty library. Passing an empty file instead would
    // still count as a given library, and would turn on the check for undefined routines.
    if (!c.library.empty()) {
        write_bytes("L.ASM", c.library);
        // The option and its file go in as two separate words, after the program. The joined form
        // and the order with libraries first are covered by the command line tests.
        words.insert(words.end(), {"-l", "L.ASM"});
    }
    CheckResult result = run_check(words);
    // Compared first because a difference here usually explains a wrong status too. The match is
    // exact, including the newline that ends each message, so a reworded hint in the checker needs
    // the same change in every row that quotes it.
    EXPECT_EQ(result.err, c.messages);
    EXPECT_EQ(result.status, c.status);
    // Findings belong on standard error, for errors and warnings alike; standard output stays
    // empty whatever the program contains.
    EXPECT_EQ(result.out, "");
}

// The parser's stacks hold 9999 entries: 9995 lines of RETURN fit, and the
// 9996th stops the parse.
class ProgramLengthTest : public ScratchDirTest {};

// Tests the limit from both sides with programs that differ by one line. RETURN suits this because
// it needs no variable and no jump target, and with no FOR and no GOSUB in the program it draws no
// warning, so the first run can demand complete silence.
TEST_F(ProgramLengthTest, TheLineThatOverflowsTheParsersStackIsAnError) {
    std::string program;
    // Numbering from 1 in steps of 1 keeps the BASIC line equal to the physical line, which is why
    // the message below names 9996 in both places.
    for (int line = 1; line <= 9995; ++line) {
        program += std::to_string(line) + " RETURN\n";
    }
    write_bytes("P.BAS", program);
    // The longest program that still fits. Without this run, a checker that gave up too early
    // would go unnoticed, because the second run expects an error anyway.
    CheckResult fits = run_check({"P.BAS"});
    EXPECT_EQ(fits.err, "");
    EXPECT_EQ(fits.status, 0);

    // The same text with a single line added, so the error can come only from the extra length and
    // not from anything else in the program.
    write_bytes("P.BAS", program + "9996 RETURN\n");
    CheckResult overflows = run_check({"P.BAS"});
    // Exactly one message is expected, at the line where the parse stops. The "about 9990 lines"
    // in it is a rounded figure for the user; the exact boundary for this program is the 9995 and
    // 9996 tested here.
    EXPECT_EQ(overflows.err,
              "P.BAS:9996: error: line 9996: the program is too long or nested too deeply for the compiler's parser "
              "(about 9990 lines): the compiler stops here with \"parser stack overflow\"\n");
    // An error and not a warning, because the compiler itself stops at this point and produces no
    // complete program.
    EXPECT_EQ(overflows.status, 1);
}

// Each "N Y = Y + 1" line takes at least 12 bytes (mov dptr,#Y 3, movx 1,
// mov a,#1 2, add a,b 2, mov dptr,#Y 3, movx 1; its pushes and pops count
// none), after the 3 bytes of lcall basint at address 0: line 5461 ends at
// 65535 at least, line 5462 at 65547, past the 65536 bytes of code memory.
// The closing GOTO takes 3 more.
class CodeMemoryTest : public ScratchDirTest {
protected:
    static std::string increments(int lines, const std::string& first_line = "") {
        std::string program = first_line;
        for (int line = 1; line <= lines; ++line) {
            // Y is assigned on the same line that reads it, so the program draws no warning about
            // a variable without a value. The 12 bytes counted above belong to this exact
            // statement; another expression would shift every boundary in the tests.
            program += std::to_string(line) + " Y = Y + 1\n";
        }
        // The program ends by jumping to itself, so its target exists and no END is needed. Its 3
        // bytes are counted like those of the other lines, and the second run below depends on
        // them to pass the limit.
        return program + "9999 GOTO 9999\n";
    }
};

// Three runs place the crossing differently: nowhere, in the closing GOTO, and in the middle of
// the increments. The warning must name the first line whose end lies past 65536 bytes and give
// the count reached there.
TEST_F(CodeMemoryTest, TheLineWhereTheCodeMustHavePassed64KBIsWarnedAbout) {
    // 3 + 5460 * 12 = 65523, and the GOTO brings it to 65526, which is still within 65536, so
    // nothing may be reported.
    write_bytes("P.BAS", increments(5460));  // 65523 and the GOTO's 3
    CheckResult fits = run_check({"P.BAS"});
    EXPECT_EQ(fits.err, "");
    EXPECT_EQ(fits.status, 0);

    // One more increment gives 3 + 5461 * 12 = 65535, still inside by one byte, so the increments
    // alone do not pass the limit. Only the GOTO does, at 65538.
    write_bytes("P.BAS", increments(5461));  // 65535 and the GOTO's 3
    CheckResult passes_at_the_goto = run_check({"P.BAS"});
    EXPECT_EQ(passes_at_the_goto.err,
              "P.BAS:5462: warning: line 9999: the code has passed the end of code memory (64 KB) by the end of this "
              "line: the program's own code reaches at least 65538 bytes from address 0 by its end, without the "
              "runtime library; shorten the program\n");

    write_bytes("P.BAS", increments(6000));
    CheckResult passes = run_check({"P.BAS"});
    // A single warning, although every later line lies past the end too. The count is the one at
    // the crossing, not the minimum for the whole program, which would be 3 + 6000 * 12 + 3 =
    // 72006.
    EXPECT_EQ(passes.err,
              "P.BAS:5462: warning: line 5462: the code has passed the end of code memory (64 KB) by the end of this "
              "line: the program's own code reaches at least 65547 bytes from address 0 by its end, without the "
              "runtime library; shorten the program\n");
    // Passing the end of code memory is reported as a warning, so the status stays 0 even though
    // the program is too large.
    EXPECT_EQ(passes.status, 0);
}

TEST_F(CodeMemoryTest, AnOriginMovedByAnAsmLineLeavesTheSizeUnknown) {
    // The same 6000 increments that draw the warning in the test above, so the silence expected
    // here can come only from the .org line. The extra line also moves each physical line number
    // up by one, which does not matter while no message is expected.
    write_bytes("P.BAS", increments(6000, "0 ASM\t.org\th'0100\n"));
    CheckResult moved = run_check({"P.BAS"});
    EXPECT_EQ(moved.err, "");
}

// The lambda replaces GoogleTest's running index with the row's name, so a failure reads
// Findings/FindingsTest.ReportsExactlyTheExpectedMessages/step, and one row can be picked with a
// test filter. The table is defined earlier in this same file, so it is already built when this
// registration uses it; objects in one file are initialized in the order of their definitions.
// Moving the table to another source file would lose that guarantee.
INSTANTIATE_TEST_SUITE_P(Findings, FindingsTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet_test
