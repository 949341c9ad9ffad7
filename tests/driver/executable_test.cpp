// The quillet program itself: its exit status and which of its two console
// streams each message goes to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_harness.h"

namespace quillet_test {
namespace {

struct ProcessCase {
    const char* arguments;
    int status;
    std::string out;
    std::string err;
};

class ExecutableTest : public ScratchDirTest {};

std::vector<std::string> words_of(const std::string& arguments) {
    std::istringstream in(arguments);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Runs the executable in the scratch directory and checks its outcome
// against `c`.  (Outputs cut short by a file-size limit: robustness/.)
void expect_run(const ProcessCase& c, const fs::path& dir) {
    const ProcessResult run = run_executable(words_of(c.arguments), dir);
    EXPECT_FALSE(run.timed_out) << c.arguments;
    EXPECT_EQ(run.signal, 0) << c.arguments;
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
}

TEST_F(ExecutableTest, ExitStatusAndConsoleStreams) {
    write_bytes("P.BAS", "10 END\n");
    write_bytes("a.lib", "; a\n");
    const std::string announce = "Adding the library: a.lib\n";
    const std::vector<ProcessCase> cases = {
        {"P.BAS", 0, std::string(banner), ""},
        {"-l a.lib -l a.lib -l a.lib -l a.lib -l a.lib P.BAS", 0,
         std::string(banner) + announce + announce + announce + announce,
         "\nError - Maximum number of libraries exceeded.\n"},
        {"-q P.BAS", 0, std::string(banner), "get command line option: Invalid argument\n"},
        {"MISSING.BAS", 1, std::string(banner), "\nError - Unable to open basic program: MISSING.BAS.\n"},
        {"-l gone.lib P.BAS", 1, std::string(banner) + "Adding the library: gone.lib\n",
         "Error - Unable to open library: gone.lib\n"},
    };
    for (const ProcessCase& c : cases) {
        expect_run(c, dir_);
    }
    // The last successful run left its assembly file and no temporary file.
    EXPECT_TRUE(fs::exists("P.asm"));
    EXPECT_FALSE(fs::exists("P.tmp"));
}

}  // namespace
}  // namespace quillet_test
