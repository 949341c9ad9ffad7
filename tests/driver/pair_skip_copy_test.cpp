// The copy that leaves out the stretches the generator logged, against the
// line path of the filter it replaces: random programs with CR, Ctrl-Z, zero
// and high bytes, tabs and the push and pop texts in ASM lines and TITLE
// texts, long lines around the 255-character pieces, and pairs on every side
// of the 64 KB blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "code_generator.h"
#include "console.h"
#include "diagnostics.h"
#include "output_filter.h"
#include "parser.h"
#include "scanner.h"
#include "scratch_files.h"
#include "variable_table.h"

namespace quillet {
namespace {

struct Generated {
    std::string code;  // the temporary file's bytes
    PairLog log;
};

Generated generate(const std::string& source, const std::string& base_name = "TEST") {
    Generated result;
    quillet_test::CapturedStream out;
    quillet_test::CapturedStream err;
    const Console console(out.get(), err.get());
    TextReader reader(source);
    VariableTable variables;
    TextWriter code;
    CodeGenerator generator(code, base_name, 0);
    try {
        Scanner scanner(reader, variables, console);
        LineReporter reporter(console);
        ParserContext context{&scanner, &generator, &reporter};
        parse_program(context);
    } catch (const FatalError&) {
        // A scanner limit ends the run; what was written stays as it is.
    }
    result.code = code.contents();
    result.log = std::move(generator.pair_log);
    return result;
}

std::string by_lines(const std::string& code) {
    TextReader code_stream(code);
    TextWriter asm_stream;
    copy_filtered_by_lines(code_stream, asm_stream);
    return asm_stream.contents();
}

std::string by_log(const Generated& generated) {
    TextReader code_stream(generated.code);
    TextWriter asm_stream;
    copy_without_pairs(code_stream, asm_stream, generated.log);
    return asm_stream.contents();
}

// Where the two outputs first differ, and the code around it.
std::string first_difference(const std::string& code, const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    const std::size_t from = i < 60 ? 0 : i - 60;
    return "code of " + std::to_string(code.size()) + " bytes; outputs of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + " bytes differ at " + std::to_string(i) + " after: " + a.substr(from, i - from);
}

// When the log is usable, the copy it drives gives the line path's output.
// Returns whether it was usable.
bool expect_same_when_usable(const Generated& generated, const std::string& what) {
    if (!generated.log.describes(generated.code.size())) {
        EXPECT_FALSE(generated.log.usable()) << what << ": the log was kept but missed bytes";
        return false;
    }
    const std::string logged = by_log(generated);
    const std::string lines = by_lines(generated.code);
    EXPECT_TRUE(logged == lines) << what << ": " << first_difference(generated.code, logged, lines);
    return true;
}

// Statements and fragments random programs are made of.  The first group
// never gives the log up; the awkward pieces hold the bytes that do.
const std::vector<std::string> plain_pieces = {
    "10 ", "20 X = A + B\n", " PRINT X;", "PRINT A, B\n", "TITLE Hi;", "TITLE push\tacc\n", "REM pop\tacc\n",
    "ASM\tpush\tacc", "ASM\tpop\tacc", "ASM\tpush\tacc ; pop\tacc", "ASM ; push\tacc\tpop\tacc", "ASM\tpop\tb",
    "ASM push acc", "ASM\tpush\tacc\tpush\tacc", "\n", "\r\n", "\r", "\x80", "\xff", " ", "\t", "V1", "abc",
    "MEM[1:2] = 3", "X = MEM[A:B] + 1", "READY[]", "DELAY[X + 1]", "W = READY[A] - 1", "P1 = ACC", "ACC = B",
    "PRINT READY[]", "X = DELAY[3]", "DELAY[READY[]]", "P1 = READY[]", "READ P1", "FOR P1 = READY[] TO 2",
    "+", "-", "*", "/", " MOD ", " AND ", " OR ", " XOR ", "(", ")", ":", ";", "[", "]", ",", "IF (A > B) THEN 10",
    "IF (A < 1) THEN 20", "IF (A = B + 1) THEN 30", "GOTO 10", "GOSUB 10", "RETURN", "FOR I = 1 TO 3", "NEXT I",
    "NEXT J", "READ X, Y", "END", "- - X", "A = -(B + C) * 2", std::string(200, 'L'), std::string(300, ' '),
    "ASM " + std::string(300, 'n'), "TITLE " + std::string(300, 't')};
// ASM lines whose push or pop stands across or beside the ends of the
// 255-character pieces the filter reads.
std::vector<std::string> long_asm_lines() {
    std::vector<std::string> lines;
    for (std::size_t length : {244, 245, 246, 247, 248, 249, 499, 500, 501, 502, 503}) {
        lines.push_back("ASM\t" + std::string(length, 'p') + "push\tacc");
        lines.push_back("ASM\t" + std::string(length, 'q') + "pop\tacc");
    }
    return lines;
}
const std::vector<std::string> awkward_pieces = {std::string(1, '\0'), "\x1a",
                                                 "ASM \tpush\tacc" + std::string(std::size_t{1}, '\0')};

std::string random_program(std::mt19937& random, std::size_t pieces, bool awkward) {
    static const std::vector<std::string> long_lines = long_asm_lines();
    std::vector<const std::string*> all;
    for (const std::string& piece : plain_pieces) {
        all.push_back(&piece);
    }
    for (const std::string& piece : long_lines) {
        all.push_back(&piece);
    }
    if (awkward) {
        for (const std::string& piece : awkward_pieces) {
            all.push_back(&piece);
        }
    }
    std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
    std::string source;
    for (std::size_t i = 0; i < pieces; ++i) {
        source += *all[pick(random)];
        if (random() % 4 == 0) {
            source += '\n';
            source += std::to_string(random() % 1000);
            source += ' ';
        }
    }
    return source;
}

TEST(PairSkipCopy, RandomProgramsWithoutAwkwardTextKeepTheLogAndAgree) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::string source = random_program(random, 20 + random() % 400, false);
        const Generated generated = generate(source);
        EXPECT_TRUE(expect_same_when_usable(generated, "round " + std::to_string(round)))
            << "round " << round << ": the log was given up";
    }
}

TEST(PairSkipCopy, RandomProgramsWithAwkwardTextAgreeWhereTheLogIsKept) {
    std::mt19937 random(11);
    int usable = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string source = random_program(random, 5 + random() % 300, true);
        usable += expect_same_when_usable(generate(source), "round " + std::to_string(round)) ? 1 : 0;
    }
    // Short programs often miss every awkward piece: some logs are kept.
    EXPECT_GT(usable, 20);
}

// Well-formed programs whose code runs past several blocks, pairs everywhere.
TEST(PairSkipCopy, ProgramsLongerThanABlockAgree) {
    const std::vector<std::string> statements = {
        "X = A + B * (C - 1)", "PRINT A, B + 1;", "IF (A > B + 1) THEN 10", "FOR I = 1 TO A + 2", "NEXT I",
        "MEM[A:B + 1] = X - Y", "Z = MEM[0:A] MOD 7", "DELAY[X + 1]", "W = READY[] + 1", "READ X, Y",
        "P1 = I AND 15", "ASM\tpush\tacc", "ASM\tpop\tacc", "TITLE Hello", "REM x", "GOSUB 10", "RETURN",
        "A = -(B XOR C) OR D / 3", "ACC = B"};
    const std::vector<std::string> long_lines = long_asm_lines();
    std::mt19937 random(3);
    for (int round = 0; round < 8; ++round) {
        std::string source;
        for (int line = 1; line <= 4000; ++line) {
            const std::size_t pick = random() % (statements.size() + long_lines.size());
            source += std::to_string(line) + " " +
                      (pick < statements.size() ? statements[pick] : long_lines[pick - statements.size()]) + "\n";
        }
        const Generated generated = generate(source);
        ASSERT_GT(generated.code.size(), std::size_t{3} << 16) << "round " << round;
        EXPECT_TRUE(expect_same_when_usable(generated, "round " + std::to_string(round)));
    }
}

// An ASM line of each length before a sum moves its dropped pairs across
// the end of the first 64 KB block, a byte at a time.
TEST(PairSkipCopy, PairsOnEverySideOfTheBlockEnd) {
    std::string filler;
    for (int line = 0; line < 300; ++line) {
        filler += std::to_string(line + 1) + " ASM " + std::string(200, 'f') + "\n";
    }
    const std::size_t before = generate(filler).code.size();
    ASSERT_LT(before, std::size_t{1} << 16);
    const std::size_t gap = (std::size_t{1} << 16) - before;
    for (std::size_t extra = 0; extra < 80; ++extra) {
        const std::size_t length = gap > 70 + extra ? gap - 70 + extra : extra;
        const std::string source = filler + "400 ASM " + std::string(length, 'g') + "\n410 X = A + B - C + D\n";
        const Generated generated = generate(source);
        EXPECT_TRUE(expect_same_when_usable(generated, "extra " + std::to_string(extra)));
    }
}

// What gives the log up: text the block copy would not pass as it stands.
// The filter then scans.  Long lines are followed piece by piece.
TEST(PairSkipCopy, TextThatGivesTheLogUp) {
    struct Case {
        std::string source;
        std::string base_name;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"10 X = A + B\n", "TEST", true},
        {"10 X = A + B\n", "push\tacc", true},
        {"10 X = A + B\n", "a\rb", false},
        {"10 X = A + B\n", "a\x1a", false},
        {"10 X = A + B\n", "a\nb", false},
        {"10 ASM nop" + std::string(1, '\0') + "\n20 X = A + B\n", "TEST", false},
        {"10 ASM\t" + std::string(246, 'p') + "push\tacc\n20 X = A + B\n", "TEST", true},   // 254 characters
        {"10 ASM\t" + std::string(247, 'p') + "push\tacc\n20 X = A + B\n", "TEST", true},   // 255
        {"10 ASM\t" + std::string(600, 'p') + "\n20 X = A + B\n", "TEST", true},            // long but plain
        {"10 TITLE " + std::string(600, 't') + "\n20 X = A + B\n", "TEST", true},
    };
    for (const Case& c : cases) {
        const Generated generated = generate(c.source, c.base_name);
        EXPECT_EQ(generated.log.describes(generated.code.size()), c.usable)
            << c.source.substr(0, 40) << " / " << c.base_name;
        expect_same_when_usable(generated, c.source.substr(0, 40));
    }
}

// Pairs across templates, worked out by hand: the constant's push and the
// add's first pop go, and the add's push with the store's pop; the push of
// A, followed by the constant's load, stays.
TEST(PairSkipCopy, StretchesOfASum) {
    const Generated generated = generate("10 X = A + 1\n");
    ASSERT_TRUE(generated.log.describes(generated.code.size()));
    const std::string out = by_log(generated);
    const std::string expected_after = quillet_test::crlf(
        "\tmov\tdptr,#A\n\tmovx\ta,@dptr\n\tpush\tacc\n\tmov\ta,#1\n\tpop\tb\n\tadd\ta,b\n"
        "\tmov\tdptr,#X\n\tmovx\t@dptr,a\n");
    EXPECT_NE(generated.code.find(quillet_test::crlf("\tmov\ta,#1\n\tpush\tacc\n\tpop\tacc\n\tpop\tb\n")),
              std::string::npos);
    EXPECT_NE(out.find(expected_after), std::string::npos) << out;
    PairLog::Reader stretches(generated.log);
    int count = 0;
    for (PairLog::Stretch s = stretches.next(); s.begin != ~std::uint64_t{0}; s = stretches.next()) {
        EXPECT_EQ(generated.code.substr(s.begin, s.end - s.begin), quillet_test::crlf("\tpush\tacc\n\tpop\tacc\n"));
        ++count;
    }
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace quillet
