// quillet-check's command line: help, version, usage errors and files that
// cannot be read, each with its exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "check_harness.h"

namespace quillet_test {
namespace {

// The tests write their files under bare names and pass the same names to the checker, so both
// must work in the same scratch directory.
class CheckCommandLineTest : public ScratchDirTest {};

TEST_F(CheckCommandLineTest, HelpNamesEveryOptionOnStandardOutput) {
    CheckResult result = run_check({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the help begins with the usage line.
    EXPECT_EQ(result.out.rfind("Usage: quillet-check PROG.bas [-l LIBRARY]...\n", 0), 0u) << result.out;
    for (const char* option : {"-l LIBRARY", "--help", "--version"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
}

TEST_F(CheckCommandLineTest, VersionIsTheProjectVersion) {
    CheckResult result = run_check({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "quillet-check (Quillet) 1.2\n");
}

TEST_F(CheckCommandLineTest, HelpAndVersionThatCannotBeWrittenFail) {
    for (const char* option : {"--help", "--version"}) {
        // Opening this device succeeds, but what is written to it fails with "no space left". The
        // stream is buffered, so the checker has to flush it before returning to notice; the
        // fclose below comes too late to affect the status.
        std::FILE* full = std::fopen("/dev/full", "w");
        if (full == nullptr) {
            GTEST_SKIP() << "needs /dev/full";
        }
        CommandLine command_line({option});
        CapturedStream err;
        const int status = quillet::check::run_checker(command_line.argc(), command_line.argv(), full, err.get());
        std::fclose(full);
        EXPECT_EQ(status, 2) << option;
        EXPECT_EQ(err.text(), "quillet-check: cannot write the output: No space left on device\n") << option;
    }
}

TEST_F(CheckCommandLineTest, UsageProblemsExitWithTwo) {
    // The program exists, so the rows that name it fail for the reason they give and not for a
    // missing file.
    write_bytes("P.BAS", "10 END\n");
    const std::string usage = "Usage: quillet-check PROG.bas [-l LIBRARY]...\n";
    struct Row {
        std::vector<std::string> words;
        // Mistakes in the words themselves repeat the usage line after the message; a file that
        // cannot be read gets the message alone. The row with "." names a directory, which must be
        // reported like a missing program.
        std::string err;
    } rows[] = {
        {{}, usage},
        {{"-x", "P.BAS"}, "quillet-check: unknown option -x\n" + usage},
        {{"P.BAS", "-l"}, "quillet-check: -l needs a library file\n" + usage},
        {{"P.BAS", "Q.BAS"}, "quillet-check: one program at a time (P.BAS and Q.BAS)\n" + usage},
        {{"NONE.BAS"}, "quillet-check: cannot read the program NONE.BAS\n"},
        {{"."}, "quillet-check: cannot read the program .\n"},
        {{"P.BAS", "-l", "NONE.ASM"}, "quillet-check: cannot read the library NONE.ASM\n"},
    };
    for (const Row& row : rows) {
        CheckResult result = run_check(row.words);
        EXPECT_EQ(result.status, 2) << row.err;
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
    }
}

// Each library defines one of the two labels the program calls, in the other letter case, so both
// spellings of the option bring in a label that is used.
TEST_F(CheckCommandLineTest, LibrariesMayBeJoinedToTheLetterAndComeFirst) {
    write_bytes("P.BAS", "10 DELAY[]\n20 WAIT[]\n");
    write_bytes("A.ASM", "delay:\n\tret\n");
    write_bytes("B.ASM", "wait:\n\tret\n");
    CheckResult result = run_check({"-lA.ASM", "P.BAS", "-l", "B.ASM"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The installed executable behaves as the in-process run does.
TEST_F(CheckCommandLineTest, ExecutableExitsWithTheStatusOfItsFindings) {
    write_bytes("W.BAS", "10 X = 300\n20 GOTO 20\n");
    write_bytes("E.BAS", "10 GOTO 30\n");
    // These runs go through the shell, with the messages redirected to files that are read back
    // afterwards.
    const std::string tool = QUILLET_CHECK_EXECUTABLE;
    // A warning leaves the status at 0. system returns a wait status, which can be compared
    // directly with 0, but an exit status of 1 has to be unpacked with the macros, as for the
    // error below.
    EXPECT_EQ(std::system((tool + " W.BAS 2>W.ERR").c_str()), 0);
    EXPECT_EQ(read_bytes("W.ERR"), "W.BAS:1: warning: line 10: constant 300 is above 255: the chip holds 44 (300 "
                                   "modulo 256)\n");
    int status = std::system((tool + " E.BAS 2>E.ERR").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_bytes("E.ERR"), "E.BAS:1: error: line 10: GOTO 30: there is no line 30\n");
}

}  // namespace
}  // namespace quillet_test
