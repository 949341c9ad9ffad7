// On any program, valid or damaged, quillet-check reports a syntax error for
// exactly the lines the compiler reports one for, one message for each; and
// it says a line is missing only when the compiled program lacks its label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "check_harness.h"
#include "command_line.h"
#include "compiler.h"
#include "syntax_error_lines.h"

namespace quillet_test {
namespace {

// Makes program text from a seeded generator, which lets a failing seed be run again. Each draw
// advances random_, so one more pick anywhere changes the programs that the seeds stand for, and
// with them the counts the last test demands.
class ProgramMaker {
public:
    explicit ProgramMaker(unsigned seed) : random_(seed) {}

    std::string valid() {
        std::string program;
        int number = pick(0, 20);
        for (int lines = pick(1, 25); lines > 0; --lines) {
            // One line in four repeats the number before it; the others move on by 1 to 30.
            // Numbers never fall and stay within 20 + 25 * 30 = 770.
            number += pick(0, 3) == 0 ? 0 : pick(1, 30);
            program += std::to_string(number) + " " + statement();
            while (pick(0, 5) == 0) {
                program += " : " + statement();
            }
            program += pick(0, 9) == 0 ? "\r\n" : "\n";
        }
        return program;
    }

    std::string damaged() {
        std::string program = valid();
        // The NUL piece is built by length, since a plain literal would end at the NUL and give an
        // empty string.
        static const std::vector<std::string> pieces = {
            "\"", ">=", "<>", "<=", "(", ")", "]", "[", ":", ";", "LET ", "THEN ", "GOTO", "NEXT", "IF ",
            "PRINT", "FOR ", "=", "+", "10", "\n", "\r", "\x1a", std::string(1, '\0'), "\x80", "\xff", "?",
            "REM", "TITLE", "ASM", "MEM[", "X[", ",", " "};
        for (int damage = pick(1, 4); damage > 0; --damage) {
            // The position may be the end of the text, where insert appends and erase removes
            // nothing; only overwriting needs an existing byte. Four cuts of up to four bytes can
            // empty a short program, and the position is then 0.
            std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(program.size())));
            switch (pick(0, 2)) {
            case 0: program.insert(at, pieces[static_cast<std::size_t>(pick(0, static_cast<int>(pieces.size()) - 1))]); break;
            case 1: program.erase(at, static_cast<std::size_t>(pick(1, 4))); break;
            default:
                if (at < program.size()) {
                    program[at] = static_cast<char>(pick(0, 255));
                }
                break;
            }
        }
        return program;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string name() {
        static const std::vector<std::string> names = {"A", "X", "I", "J", "K1", "Total", "n", "START", "P1", "B"};
        return names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
    }
    std::string expr(int depth = 0) {
        // Calls at depth 0 to 2 may nest; at depth 3 only a number or a name is left, which bounds
        // the recursion.
        switch (depth > 2 ? pick(0, 1) : pick(0, 6)) {
        case 0: return std::to_string(pick(0, 400));
        case 1: return name() == "P1" ? "P1" : "X";
        case 2: return expr(depth + 1) + " + " + expr(depth + 1);
        case 3: return "(" + expr(depth + 1) + " * " + expr(depth + 1) + ")";
        case 4: return "MEM[" + expr(depth + 1) + ":" + expr(depth + 1) + "]";
        case 5: return "-" + expr(depth + 1);
        default: return "DELAY[" + (pick(0, 1) == 0 ? std::string() : expr(depth + 1)) + "]";
        }
    }
    // Leaves out P1 and B from the list in name(), which token_rules() lists as SFR and not as
    // variables.
    std::string variable() {
        static const std::vector<std::string> names = {"A", "X", "I", "J", "K1", "Total", "n"};
        return names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
    }
    // Valid here means free of syntax errors: NEXT is drawn without regard to FOR, and jump
    // targets from 0 to 300 without regard to the lines that exist. Those targets give the
    // missing-line comparison its cases.
    std::string statement() {
        static const char* relations[] = {">", "<", "="};
        switch (pick(0, 15)) {
        case 0: return variable() + " = " + expr();
        case 1: return "P1 = " + expr();
        case 2: return "FOR " + variable() + " = " + expr() + " TO " + expr();
        case 3: return "NEXT " + variable();
        case 4: return "IF (" + expr() + " " + relations[pick(0, 2)] + " " + expr() + ") THEN " + std::to_string(pick(0, 300));
        case 5: return "GOTO " + std::to_string(pick(0, 300));
        case 6: return "GOSUB " + std::to_string(pick(0, 300));
        case 7: return "RETURN";
        case 8: return "READ " + variable() + (pick(0, 1) == 0 ? "" : ", " + variable());
        case 9: return "PRINT " + expr() + (pick(0, 1) == 0 ? "" : ", " + expr()) + (pick(0, 1) == 0 ? "" : ";");
        // The colons here are also what valid() puts between statements, so the two programs must
        // agree on where such a text ends.
        case 10: return "TITLE Sum: x" + std::string(pick(0, 1) == 0 ? "" : ";");
        case 11: return "REM : PRINT \"no\"";
        case 12: return "ASM\tnop";
        case 13: return "MEM[" + expr() + ":" + expr() + "] = " + expr();
        case 14: return "OUT[" + (pick(0, 1) == 0 ? std::string() : expr()) + "]";
        default: return "END";
        }
    }

    std::mt19937 random_;
};

// Feeds one source to the compiler and then to the checker and compares what they report. Its
// checks are EXPECT, since a gtest ASSERT can't return from a function that has a result.
class AgreementTest : public ScratchDirTest {
protected:
    // Returns the compiler's syntax-error lines.
    std::vector<std::int16_t> expect_agreement(const std::string& program) {
        write_bytes("P.BAS", program);
        CommandLine compile({"P.BAS"});
        CapturedStream out;
        CapturedStream err;
        const int compiled = quillet::run_compiler(compile.argc(), compile.argv(), out.get(), err.get());
        const std::vector<std::int16_t> expected = compiler_syntax_lines(err.text());
        // The compiler's status says whether it reported anything.
        EXPECT_EQ(compiled, err.text().empty() ? 0 : 2) << "program:\n" << program << "\ncompiler:" << err.text();

        CheckResult checked = run_check({"P.BAS"});
        EXPECT_EQ(checker_syntax_lines(checked.err), expected) << "program:\n" << program << "\nchecker:\n" << checked.err;
        // Error recovery may have compiled a line the damage seems to hide.
        const std::string code = read_bytes("P.asm");
        // The leading newline ties the label to the start of a line and the colon ends the number:
        // a search for 12 isn't met by .L120:.
        for (std::int16_t missing : numbers_between(checked.err, ": there is no line ", "\n")) {
            ++missing_lines_;
            EXPECT_EQ(code.find("\n.L" + std::to_string(missing) + ":"), std::string::npos)
                << "line " << missing << " is defined; program:\n" << program << "\nchecker:\n" << checked.err;
        }
        EXPECT_TRUE(checked.status == 0 || checked.status == 1) << checked.status;
        if (!expected.empty()) {
            EXPECT_EQ(checked.status, 1) << program;
        }
        return expected;
    }

    // gtest makes a new fixture object for each test, so this counts within one test over all its
    // programs.
    int missing_lines_ = 0;  // "there is no line" messages compared with the code
};

TEST_F(AgreementTest, ValidProgramsHaveNoSyntaxErrors) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        ProgramMaker maker(seed);
        const std::string program = maker.valid();
        EXPECT_TRUE(expect_agreement(program).empty()) << program;
        // Stops at the first program that fails, so the output shows one case instead of many.
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(AgreementTest, DamagedProgramsHaveTheCompilersSyntaxErrors) {
    int with_errors = 0;
    for (unsigned seed = 1; seed <= 600; ++seed) {
        ProgramMaker maker(seed);
        const std::string program = maker.damaged();
        with_errors += expect_agreement(program).empty() ? 0 : 1;
        if (HasFailure()) {
            return;
        }
    }
    // The damage must reach the parser often enough to test something.
    EXPECT_GT(with_errors, 300);
    // Without this, the missing-line comparison could pass for want of messages to compare.
    EXPECT_GT(missing_lines_, 100);
}

}  // namespace
}  // namespace quillet_test
