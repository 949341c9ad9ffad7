// The fixed text of every emit operation, one row per operation and form.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen_harness.h"

namespace quillet::test {
namespace {

// Checks the emit operations one at a time, each on a fresh MemoryGenerator, against text written
// out in a table. Every row goes through two tests: one compares the text and the label and loop
// counters, the other compares the generator's stack depth with the push and pop lines it wrote. A
// last test covers the byte values that emit_text_byte can get from a signed char. A new
// straight-line operation therefore needs only a new row here.
struct TemplateCase {
    const char* name;
    // Makes the one call under test, with its arguments fixed in the row; both tests invoke it on
    // generators of their own.
    std::function<void(CodeGenerator&)> emit;
    const char* expected;  // with "\n" line ends; the stream holds CR LF
    // Rows that leave this out claim that the operation does not touch the conditional label
    // counter; only the three IF rows set it to 1.
    int cond_labels_defined = 0;
};

// The IF rows start from this counter, so that the label's padding and its
// lower-case digits show.
constexpr std::uint16_t if_counter = 0x00ab;

const TemplateCase template_cases[] = {
    {"line_label", [](CodeGenerator& g) { emit_line_label(g, 10); }, ".L10:\n"},
    // a NUMBER of 40000 arrives as the signed value -25536
    {"line_label_negative", [](CodeGenerator& g) { emit_line_label(g, -25536); }, ".L-25536:\n"},
    {"end_marker", [](CodeGenerator& g) { emit_end_marker(g); }, "\n\t; ======= end of program =======\n"},

    {"load_variable", [](CodeGenerator& g) { emit_load_variable(g, "Cnt"); },
     "\tmov\tdptr,#Cnt\n\tmovx\ta,@dptr\n\tpush\tacc\n"},
    {"load_register", [](CodeGenerator& g) { emit_load_register(g, "Acc"); }, "\tmov\ta,Acc\n\tpush\tacc\n"},
    // not reduced to a byte
    {"load_constant", [](CodeGenerator& g) { emit_load_constant(g, 300); }, "\tmov\ta,#300\n\tpush\tacc\n"},
    {"load_constant_negative", [](CodeGenerator& g) { emit_load_constant(g, -1); }, "\tmov\ta,#-1\n\tpush\tacc\n"},
    // the last line keeps its blank before the newline
    {"mem_read", [](CodeGenerator& g) { emit_mem_read(g); },
     "\tpop\tdpl\n\tpop\tdph\n\tmovx\ta,@dptr\n\tpush\tacc \n"},
    {"add", [](CodeGenerator& g) { emit_add(g); }, "\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n"},
    {"subtract", [](CodeGenerator& g) { emit_subtract(g); },
     "\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tpush\tacc\n"},
    {"multiply", [](CodeGenerator& g) { emit_multiply(g); }, "\tpop\tacc\n\tpop\tb\n\tmul\tab\n\tpush\tacc\n"},
    {"divide", [](CodeGenerator& g) { emit_divide(g); }, "\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tacc\n"},
    {"modulo", [](CodeGenerator& g) { emit_modulo(g); }, "\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tb\n"},
    {"and", [](CodeGenerator& g) { emit_and(g); }, "\tpop\tacc\n\tpop\tb\n\tanl\ta,b\n\tpush\tacc\n"},
    {"xor", [](CodeGenerator& g) { emit_xor(g); }, "\tpop\tacc\n\tpop\tb\n\txrl\ta,b\n\tpush\tacc\n"},
    {"or", [](CodeGenerator& g) { emit_or(g); }, "\tpop\tacc\n\tpop\tb\n\torl\ta,b\n\tpush\tacc\n"},
    {"negate", [](CodeGenerator& g) { emit_negate(g); }, "\tpop\tacc\n\tcpl\ta\n\tinc\ta\n\tpush\tacc\n"},

    {"call_statement_no_argument", [](CodeGenerator& g) { emit_routine_call(g, "DELAY", 0, 0); }, "\tlcall\tDELAY\n"},
    {"call_statement_with_argument", [](CodeGenerator& g) { emit_routine_call(g, "DELAY", 1, 0); },
     "\tpop\tacc\n\tlcall\tDELAY\n"},
    {"call_value_no_argument", [](CodeGenerator& g) { emit_routine_call(g, "Ready", 0, 1); },
     "\tlcall\tReady\n\tpush\tacc\n"},
    {"call_value_with_argument", [](CodeGenerator& g) { emit_routine_call(g, "Ready", 1, 1); },
     "\tpop\tacc\n\tlcall\tReady\n\tpush\tacc\n"},

    {"goto", [](CodeGenerator& g) { emit_goto(g, 10); }, "\tljmp\t.L10\n"},
    {"gosub", [](CodeGenerator& g) { emit_gosub(g, 10); }, "\tlcall\t.L10\n"},
    {"return", [](CodeGenerator& g) { emit_return(g); }, "\tret\n"},
    // the IF target is printed as written, leading zeros and all
    {"if_greater", [](CodeGenerator& g) { emit_if_jump(g, Relop::greater, "010"); },
     "\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tjz\t.C00ab\n"
     "\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n\tjnz\t.C00ab\n"
     "\tljmp\t.L010\n.C00ab:\n",
     1},
    {"if_less", [](CodeGenerator& g) { emit_if_jump(g, Relop::less, "010"); },
     "\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n"
     "\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n\tjz\t.C00ab\n"
     "\tljmp\t.L010\n.C00ab:\n",
     1},
    {"if_equal", [](CodeGenerator& g) { emit_if_jump(g, Relop::equal, "010"); },
     "\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tjnz\t.C00ab\n"
     "\tljmp\t.L010\n.C00ab:\n",
     1},

    {"store_variable", [](CodeGenerator& g) { emit_store_variable(g, "Cnt"); },
     "\tpop\tacc\n\tmov\tdptr,#Cnt\n\tmovx\t@dptr,a\n"},
    {"store_register", [](CodeGenerator& g) { emit_store_register(g, "p1"); }, "\tpop\tacc\n\tmov\tp1,a\n"},
    {"store_acc_variable", [](CodeGenerator& g) { emit_store_acc_variable(g, "X"); },
     "\tmov\tdptr,#X\n\tmovx\t@dptr,a\n"},
    {"pop_acc", [](CodeGenerator& g) { emit_pop_acc(g); }, "\tpop\tacc\n"},
    {"call_print", [](CodeGenerator& g) { emit_call_print(g); }, "\tlcall\tprint\n"},
    {"call_read", [](CodeGenerator& g) { emit_call_read(g); }, "\tlcall\tread\n"},
    {"print_value", [](CodeGenerator& g) { emit_print_value(g); }, "\tpop\tacc\n\tlcall\tprint\n"},
    {"read_variable", [](CodeGenerator& g) { emit_read_variable(g, "Y2"); },
     "\tlcall\tread\n\tmov\tdptr,#Y2\n\tmovx\t@dptr,a\n"},
    {"mem_write", [](CodeGenerator& g) { emit_mem_write(g); },
     "\tpop\tacc\n\tpop\tdpl\n\tpop\tdph\n\tmovx\t@dptr,a\n"},
    {"call_title", [](CodeGenerator& g) { emit_call_title(g); }, "\tlcall\ttitle\n"},
    {"text_byte_letter", [](CodeGenerator& g) { emit_text_byte(g, 'H'); }, "\t.db\t72\t\t; H\n"},
    {"text_byte_digit", [](CodeGenerator& g) { emit_text_byte(g, '7'); }, "\t.db\t55\t\t; 7\n"},
    {"text_byte_other", [](CodeGenerator& g) { emit_text_byte(g, ' '); }, "\t.db\t32\n"},
    // a source byte 0xE9 as raw reading gives it
    {"text_byte_negative", [](CodeGenerator& g) { emit_text_byte(g, -23); }, "\t.db\t-23\n"},
    {"newline_text", [](CodeGenerator& g) { emit_newline_text(g); },
     "\tlcall\ttitle\n\t.db\t10\n\t.db\t13\n\t.db\t0\n"},
};

// Carries no state; it exists so that both TEST_P bodies below share one instantiation and run on
// the same rows.
class TemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateTest, LinesAndOwnCounter) {
    const TemplateCase& c = GetParam();
    MemoryGenerator m;
    m.gen.cond_label_counter = if_counter;
    c.emit(m.gen);
    EXPECT_EQ(m.text(), crlf(c.expected));
    // The pair log was told of every byte the template wrote.
    EXPECT_TRUE(m.gen.pair_log.describes(crlf(c.expected).size()));
    EXPECT_EQ(m.gen.cond_label_counter, if_counter + c.cond_labels_defined);
    EXPECT_EQ(m.gen.loop_group, 0);
    EXPECT_EQ(m.gen.loop_depth, 0);
}

// Lines that push onto or pop from the 8051 stack in a straight-line template.
int stack_lines(const std::string& text, const std::string& instruction) {
    // Counts lines of text, not executed instructions, so the result equals the run-time effect
    // only where each push and pop runs exactly once.
    int count = 0;
    for (const std::string& line : lines_of(text)) {
        // The instruction is passed with its tabs, so it matches from the start of the line and
        // covers any operand: acc, b, dpl or dph.
        count += line.starts_with(instruction) ? 1 : 0;
    }
    return count;
}

// The depth the generator counts is what the template's lines do.
TEST_P(TemplateTest, CountsItsPushesAndPops) {
    // The IF rows fit this test although they jump, since both their pops come before the first
    // jump. A NEXT would not fit: it writes one pop and one push, a difference of 0, but lowers
    // the depth by 1, as its push runs only on the way back to the loop head.
    const TemplateCase& c = GetParam();
    MemoryGenerator m;
    c.emit(m.gen);
    const std::string text = m.text();
    // The depth starts at 0 and is signed, so a template that uses up operands ends below zero:
    // add has one push and two pops and gives -1, mem_write has three pops and gives -3. Calls and
    // returns count for nothing here.
    EXPECT_EQ(m.gen.stack_depth, stack_lines(text, "\tpush\t") - stack_lines(text, "\tpop\t"));
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(EveryOperation, TemplateTest, ::testing::ValuesIn(template_cases),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

// Only the 62 ASCII letters and digits get a character comment; every other
// code, the negative ones of bytes 128 to 255 included, ends the line bare.
TEST(TextByte, CommentsExactlyTheLettersAndDigits) {
    // The full range of a signed char, so bytes 128 to 255 appear as -128 to -1.
    for (int code = -128; code <= 127; ++code) {
        SCOPED_TRACE(code);
        // A new generator for each code, so that the text compared below is that single line.
        MemoryGenerator m;
        emit_text_byte(m.gen, static_cast<std::int16_t>(code));
        // Written as plain ranges because std::isalnum depends on the locale and is undefined for
        // negative values other than EOF.
        const bool commented = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                               (code >= '0' && code <= '9');
        // The number is the signed decimal value: 65 gives .db 65 followed by two tabs and "; A",
        // while -23 ends right after the number.
        std::string expected = "\t.db\t" + std::to_string(code);
        expected += commented ? std::string("\t\t; ") + static_cast<char>(code) + "\n" : std::string("\n");
        EXPECT_EQ(m.text(), crlf(expected));
    }
}

// Templates written where the buffer runs out: names of every length about
// the bound past which a name goes through the writer and about the
// buffer's size, and numbers about the bounds of the four-digit table, one
// after the other until many buffers have been filled, each line expected
// as its pieces joined.
TEST(TemplatesAcrossTheBuffer, NamesAndNumbersOfEveryBoundaryLength) {
    const std::vector<std::size_t> name_lengths = {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 4096, 65535, 65536, 70000};
    const std::vector<std::int16_t> numbers = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 32767, -1, -9999, -10000,
                                               -32768};
    MemoryGenerator m;
    std::string expected;
    for (int round = 0; round < 40; ++round) {
        for (std::size_t i = 0; i < name_lengths.size(); ++i) {
            const std::string name(name_lengths[(i + static_cast<std::size_t>(round)) % name_lengths.size()],
                                   static_cast<char>('A' + round % 26));
            const std::int16_t number = numbers[(i + static_cast<std::size_t>(round)) % numbers.size()];
            const std::string digits = std::to_string(number);
            emit_load_variable(m.gen, name);
            expected.append("\tmov\tdptr,#").append(name).append("\n\tmovx\ta,@dptr\n\tpush\tacc\n");
            emit_load_constant(m.gen, number);
            expected.append("\tmov\ta,#").append(digits).append("\n\tpush\tacc\n");
            emit_store_variable(m.gen, name);
            expected.append("\tpop\tacc\n\tmov\tdptr,#").append(name).append("\n\tmovx\t@dptr,a\n");
            emit_line_label(m.gen, number);
            expected.append(".L").append(digits).append(":\n");
            emit_add(m.gen);
            expected += "\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n";
        }
    }
    const std::string written = m.text();
    EXPECT_TRUE(written == crlf(expected)) << "the texts differ; " << written.size() << " bytes written, "
                                           << crlf(expected).size() << " expected";
    EXPECT_TRUE(m.gen.pair_log.describes(written.size()));
}

// An ASM line's text goes out as it is, with CR LF behind it; a newline in
// it (which the parser never hands over, the line ends there) still becomes
// CR LF as the writer makes it.  A byte that text mode treats apart gives
// the pair log up; high bytes do not.
TEST(AsmLine, TextAsItIsAndTheLogKeptOrGivenUp) {
    struct Case {
        const char* what;
        std::string text;
        std::string written;
        bool log_kept;
    };
    const std::string long_text(70000, 'n');
    const std::string long_with_newline = std::string(40000, 'p') + "\n" + std::string(30000, 'q');
    const std::vector<Case> cases = {
        {"plain", "\tnop", "\tnop\r\n", true},
        {"empty", "", "\r\n", true},
        {"high bytes", "\xe9\xff\x80", "\xe9\xff\x80\r\n", true},
        {"push and pop", "\tpush\tacc ; pop\tacc", "\tpush\tacc ; pop\tacc\r\n", true},
        {"newline", "a\nb", "a\r\nb\r\n", false},
        {"carriage return", "x\ry", "x\ry\r\n", false},
        {"zero byte", std::string("z\0w", 3), std::string("z\0w\r\n", 5), false},
        {"ctrl-z", "q\x1a", "q\x1a\r\n", false},
        {"longer than the buffer", long_text, long_text + "\r\n", true},
        {"long with a newline", long_with_newline,
         std::string(40000, 'p') + "\r\n" + std::string(30000, 'q') + "\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryGenerator m;
        emit_asm_line(m.gen, c.text);
        const std::string written = m.text();
        EXPECT_TRUE(written == c.written) << written.size() << " bytes written, " << c.written.size() << " expected";
        EXPECT_EQ(m.gen.pair_log.describes(written.size()), c.log_kept);
    }
}

}  // namespace
}  // namespace quillet::test
