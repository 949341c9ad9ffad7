// Inputs no one should write, run through the compiler executable: binary
// files, enormous lines, deep nesting, a great many names, odd file names and
// directories.  Each run must end by itself within the deadline, with the
// message the compiler defines for the case or with a complete result.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "robustness_support.h"

namespace quillet::robustness {
namespace {

const std::string end_marker = crlf("\n\t; ======= end of program =======\n");

// The messages of a run that reached its end: parse messages only.
bool only_line_messages(const std::string& err) {
    std::size_t at = 0;
    while (at < err.size()) {
        const std::string prefix = "\nLine number ";
        if (err.compare(at, prefix.size(), prefix) != 0) {
            return false;
        }
        at += prefix.size();
        if (at < err.size() && err[at] == '-') {
            ++at;
        }
        std::size_t digits = at;
        while (at < err.size() && err[at] >= '0' && err[at] <= '9') {
            ++at;
        }
        if (at == digits) {
            return false;
        }
        if (err.compare(at, 13, ": parse error") == 0) {
            at += 13;
        } else if (err.compare(at, 23, ": parser stack overflow") == 0) {
            at += 23;
        } else {
            return false;
        }
    }
    return true;
}

// What a text file copied into the assembly file may look like: text-mode
// lines, so no zero byte, no Ctrl-Z, and CR exactly before each LF.
void expect_text_lines(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        ASSERT_NE(text[i], '\0') << "zero byte at " << i;
        ASSERT_NE(text[i], '\x1a') << "Ctrl-Z at " << i;
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
        }
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "LF without CR at " << i;
        }
    }
}

TEST(HostileInput, CompilerExecutableAsSource) {
    ScratchDirectory dir;
    const std::string binary = read_bytes(QUILLET_EXECUTABLE);
    ASSERT_FALSE(binary.empty());
    write_bytes(dir / "QUILLET.BAS", binary);

    const RunResult run = run_executable({"QUILLET.BAS"}, dir.path());

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(read_bytes(dir / "QUILLET.BAS"), binary) << "the source was changed";
    EXPECT_EQ(run.out, "Quillet Version 1.2\n");
    if (run.status != 1) {
        // The end reached: status 2 after parse messages, 0 without any.
        EXPECT_EQ(run.status, run.err.empty() ? 0 : 2);
        EXPECT_TRUE(only_line_messages(run.err)) << run.err.substr(0, 500);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"QUILLET.BAS", "QUILLET.asm"}));
        const std::string assembly = read_bytes(dir / "QUILLET.asm");
        EXPECT_NE(assembly.find(program_header("QUILLET")), std::string::npos);
        EXPECT_TRUE(assembly.ends_with(closing_directive));
    } else {
        // A token too long for the scanner's buffer is the only way to fail here.
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.ends_with("flex input buffer overflowed\n")) << run.err.substr(0, 500);
        EXPECT_FALSE(fs::exists(dir / "QUILLET.asm"));
        EXPECT_TRUE(fs::exists(dir / "QUILLET.tmp"));
    }
}

TEST(HostileInput, CompilerExecutableAsLibrary) {
    ScratchDirectory dir;
    write_bytes(dir / "P.BAS", "10 END\n");

    const RunResult run = run_executable({"-l", QUILLET_EXECUTABLE, "P.BAS"}, dir.path());

    expect_clean_end(run, 0);
    EXPECT_EQ(run.out, std::string("Quillet Version 1.2\nAdding the library: ") + QUILLET_EXECUTABLE + "\n");
    EXPECT_EQ(run.err, "");
    const std::string prefix = data_segment({}) + program_header("P") + crlf(".L10:\n") + end_marker;
    const std::string assembly = read_bytes(dir / "P.asm");
    ASSERT_TRUE(assembly.starts_with(prefix));
    ASSERT_TRUE(assembly.ends_with(closing_directive));
    const std::string copied =
        assembly.substr(prefix.size(), assembly.size() - prefix.size() - closing_directive.size());
    // The copy ends at the binary's first Ctrl-Z; each piece is cut at its first zero byte.
    const std::string binary = read_bytes(QUILLET_EXECUTABLE);
    EXPECT_LE(copied.size(), 2 * binary.substr(0, binary.find('\x1a')).size());
    expect_text_lines(copied);
    EXPECT_FALSE(fs::exists(dir / "P.tmp"));
}

constexpr std::size_t ten_megabytes = 10 << 20;

TEST(HostileInput, TenMegabyteRemark) {
    ScratchDirectory dir;
    write_bytes(dir / "P.BAS", "10 REM " + std::string(ten_megabytes, 'x'));

    const RunResult run = run_executable({"P.BAS"}, dir.path());

    expect_clean_end(run, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(dir / "P.asm"), data_segment({}) + program_header("P") + crlf(".L10:\n\n") + closing_directive);
}

TEST(HostileInput, TenMegabyteAsmLine) {
    ScratchDirectory dir;
    std::string text;
    while (text.size() < ten_megabytes) {
        text += "nop ";
    }
    write_bytes(dir / "P.BAS", "10 ASM " + text + "\n");

    const RunResult run = run_executable({"P.BAS"}, dir.path());

    expect_clean_end(run, 0);
    EXPECT_EQ(run.err, "");
    // Copied unchanged, in pieces of 255 characters that the filter passes on.
    expect_same_text(read_bytes(dir / "P.asm"),
                     data_segment({}) + program_header("P") + crlf(".L10:\n ") + text + "\r\n" + closing_directive);
}

TEST(HostileInput, TenMegabyteName) {
    ScratchDirectory dir;
    write_bytes(dir / "P.BAS", "10 A" + std::string(ten_megabytes, 'B') + " = 1\n");

    const RunResult run = run_executable({"P.BAS"}, dir.path());

    expect_clean_end(run, 1);
    EXPECT_EQ(run.err, "flex input buffer overflowed\n");
    EXPECT_FALSE(fs::exists(dir / "P.asm"));
    // The temporary file is left with the code written before the name.
    EXPECT_EQ(read_bytes(dir / "P.tmp"), program_header("P") + crlf(".L10:\n"));
}

TEST(HostileInput, TenMegabyteLineOfStatements) {
    // Numbered lines 1, 2, 3, ... each a RETURN, all on one line: the parser's
    // stack holds 9995 of them, and line 9996 overflows it.
    ScratchDirectory dir;
    std::string source;
    for (long line = 1; source.size() < ten_megabytes; ++line) {
        source += std::to_string(line) + " RETURN ";
    }
    write_bytes(dir / "P.BAS", source);

    const RunResult run = run_executable({"P.BAS"}, dir.path());

    expect_clean_end(run, 2);
    EXPECT_EQ(run.err, "\nLine number 9996: parser stack overflow");
    std::string code;
    for (int line = 1; line <= 9995; ++line) {
        code += ".L" + std::to_string(line) + ":\r\n\tret\r\n";
    }
    expect_same_text(read_bytes(dir / "P.asm"),
                     data_segment({}) + program_header("P") + code + ".L9996:\r\n" + closing_directive);
}

struct NestingCase {
    const char* name;
    const char* opening;  // repeated before the operand
    const char* closing;  // repeated after it
};

class DeepNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(DeepNesting, OverflowsTheParserStackCleanly) {
    const NestingCase& c = GetParam();
    ScratchDirectory dir;
    std::string source = "10 A = ";
    for (int i = 0; i < 100000; ++i) {
        source += c.opening;
    }
    source += "1";
    for (int i = 0; i < 100000; ++i) {
        source += c.closing;
    }
    write_bytes(dir / "P.BAS", source + "\n20 END\n");

    const RunResult run = run_executable({"P.BAS"}, dir.path());

    expect_clean_end(run, 2);
    EXPECT_EQ(run.err, "\nLine number 10: parser stack overflow");
    // Nothing of the expression was reduced before the stack ran full.
    EXPECT_EQ(read_bytes(dir / "P.asm"), data_segment({"A"}) + program_header("P") + crlf(".L10:\n") + closing_directive);
}

INSTANTIATE_TEST_SUITE_P(HundredThousandLevels, DeepNesting,
                         testing::Values(NestingCase{"Parentheses", "(", ")"}, NestingCase{"UnaryMinus", "-", ""},
                                         NestingCase{"RoutineCalls", "F[", "]"}),
                         [](const testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

// "N" and the number; built by appending, which GCC 12 at -O3 does not
// mistake for an overlapping copy as it does "N" + std::to_string(i).
std::string variable_name(int i) {
    std::string name;
    name.push_back('N');
    name.append(std::to_string(i));
    return name;
}

TEST(HostileInput, HundredThousandDistinctVariables) {
    constexpr int count = 100000;
    ScratchDirectory dir;
    std::string source = "10 A = N0";
    for (int i = 1; i < count; ++i) {
        source += " + N" + std::to_string(i);
    }
    // The same names in lower case are the same variables.
    source += "\n20 Z = n0 + n" + std::to_string(count - 1) + "\n";
    write_bytes(dir / "P.BAS", source);

    const RunResult run = run_executable({"P.BAS"}, dir.path());

    expect_clean_end(run, 0);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> variables{"Z"};
    for (int i = count - 1; i >= 0; --i) {
        variables.push_back(variable_name(i));
    }
    variables.push_back("A");
    // Each load but the first is followed by an add whose first pop the
    // filter takes away with the load's push; the last add's push goes with
    // the store's pop.
    std::string code = ".L10:\n\tmov\tdptr,#N0\n\tmovx\ta,@dptr\n\tpush\tacc\n";
    for (int i = 1; i < count; ++i) {
        code += "\tmov\tdptr,#N" + std::to_string(i) + "\n\tmovx\ta,@dptr\n\tpop\tb\n\tadd\ta,b\n";
        if (i + 1 < count) {
            code += "\tpush\tacc\n";
        }
    }
    code += "\tmov\tdptr,#A\n\tmovx\t@dptr,a\n";
    code += ".L20:\n\tmov\tdptr,#n0\n\tmovx\ta,@dptr\n\tpush\tacc\n\tmov\tdptr,#n" + std::to_string(count - 1) +
            "\n\tmovx\ta,@dptr\n\tpop\tb\n\tadd\ta,b\n\tmov\tdptr,#Z\n\tmovx\t@dptr,a\n";
    expect_same_text(read_bytes(dir / "P.asm"),
                     data_segment(variables) + program_header("P") + crlf(code) + closing_directive);
}

// Blanks, quotes, dashes and bytes that are not ASCII (UTF-8 and a lone
// Latin-1 byte) in the directory, the source and the library names.
const std::string odd_directory = "d ir 'q' \"dq\" -x \xc3\xa9\xe9";

class OddNames : public testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path() / odd_directory;
        fs::create_directory(dir_);
        ASSERT_LT(dir_.string().size() + 1, 65u) << "the directory would be cut";
    }
    std::string in_dir(const std::string& name) const { return (dir_ / name).string(); }

    ScratchDirectory scratch_;
    fs::path dir_;
};

TEST_F(OddNames, SourcePathWithBlanksQuotesAndHighBytes) {
    const std::string source = in_dir("a b'c\"-\xc3\xa9.BAS");
    ASSERT_LT(source.size(), 80u) << "the path would be cut";
    write_bytes(source, "10 END\n");

    const RunResult run = run_executable({source}, scratch_.path());

    expect_clean_end(run, 0);
    EXPECT_EQ(run.err, "");
    // The base name is cut to eight bytes, through the middle of the UTF-8 character.
    const std::string base = "a b'c\"-\xc3";
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{base + ".asm", "a b'c\"-\xc3\xa9.BAS"}));
    EXPECT_EQ(read_bytes(in_dir(base + ".asm")),
              data_segment({}) + program_header(base) + crlf(".L10:\n") + end_marker + closing_directive);
}

TEST_F(OddNames, SourceNameBeginningWithTheSwitchCharacter) {
    write_bytes(in_dir("-prog.BAS"), "10 END\n");

    // Alone, the name is read as options first: each of its eight letters is
    // no option, and the last word is still the source, compiled with status 2.
    RunResult run = run_executable({"-prog.BAS"}, dir_);
    expect_clean_end(run, 2);
    std::string option_errors;
    for (int i = 0; i < 8; ++i) {
        option_errors += "get command line option: Invalid argument\n";
    }
    EXPECT_EQ(run.err, option_errors);
    EXPECT_EQ(read_bytes(in_dir("-prog.asm")),
              data_segment({}) + program_header("-prog") + crlf(".L10:\n") + end_marker + closing_directive);

    // After "--" the options are over at once.
    fs::remove(in_dir("-prog.asm"));
    run = run_executable({"--", "-prog.BAS"}, dir_);
    expect_clean_end(run, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(in_dir("-prog.asm")));
}

TEST_F(OddNames, LibraryNamesWithBlanksQuotesDashesAndHighBytes) {
    write_bytes(in_dir("P.BAS"), "10 END\n");
    const std::string first = "lib one's \"x\" \xe9.s";
    const std::string second = "-dash\xc3\xa9.lib";
    write_bytes(in_dir(first), "; first\n");
    write_bytes(in_dir(second), "; second\n");

    // An argument word is taken whole, even when it begins with the switch character.
    const RunResult run = run_executable({"-l", first, "-l", second, "P.BAS"}, dir_);

    expect_clean_end(run, 0);
    EXPECT_EQ(run.out, "Quillet Version 1.2\nAdding the library: " + first + "\nAdding the library: " + second + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(in_dir("P.asm")), data_segment({}) + program_header("P") + crlf(".L10:\n") + end_marker +
                                              crlf("; first\n; second\n") + closing_directive);
}

TEST_F(OddNames, MissingLibraryWithOddName) {
    write_bytes(in_dir("P.BAS"), "10 END\n");
    const std::string missing = "no such 'lib' \xe9";

    const RunResult run = run_executable({"-l", missing, "P.BAS"}, dir_);

    expect_clean_end(run, 1);
    EXPECT_EQ(run.err, "Error - Unable to open library: " + missing + "\n");
    EXPECT_EQ(read_bytes(in_dir("P.asm")), data_segment({}) + program_header("P") + crlf(".L10:\n") + end_marker);
    EXPECT_FALSE(fs::exists(in_dir("P.tmp")));
}

TEST(HostileInput, DirectoryAsSource) {
    ScratchDirectory dir;
    fs::create_directory(dir.path() / "SUB.BAS");

    const RunResult run = run_executable({"SUB.BAS"}, dir.path());

    expect_clean_end(run, 1);
    EXPECT_EQ(run.err, "\nError - Unable to open basic program: SUB.BAS.\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"SUB.BAS"});
}

TEST(HostileInput, DirectoryAsLibrary) {
    ScratchDirectory dir;
    write_bytes(dir / "P.BAS", "10 END\n");
    fs::create_directory(dir.path() / "LIBDIR");

    const RunResult run = run_executable({"-l", "LIBDIR", "P.BAS"}, dir.path());

    expect_clean_end(run, 1);
    EXPECT_EQ(run.err, "Error - Unable to open library: LIBDIR\n");
    EXPECT_EQ(read_bytes(dir / "P.asm"), data_segment({}) + program_header("P") + crlf(".L10:\n") + end_marker);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"LIBDIR", "P.BAS", "P.asm"}));
}

}  // namespace
}  // namespace quillet::robustness
