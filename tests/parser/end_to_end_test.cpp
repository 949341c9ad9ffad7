// Whole runs of the quillet executable in a fresh directory: the demo program
// gives its assembly file byte for byte, and a source with syntax errors
// still yields an assembly file, and exit status 2.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_harness.h"
#include "run_harness.h"
#include "scratch_files.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

using quillet_test::ScratchDirectory;
using quillet_test::write_bytes;

// Runs the compiler executable on `source_name` inside `dir`; its console
// text comes back with plain newlines.
quillet_test::ProcessResult run_in(const ScratchDirectory& dir, const std::string& source_name) {
    quillet_test::ProcessResult run = quillet_test::run_executable({source_name}, dir.path());
    EXPECT_FALSE(run.timed_out);
    run.out = quillet_test::plain_newlines(run.out);
    run.err = quillet_test::plain_newlines(run.err);
    return run;
}

const std::string banner(quillet_test::banner);

// The demo source with either line end, and with a Ctrl-Z after its last
// line (what follows it is never read), gives the same assembly file.
enum class SourceForm { lf, crlf, crlf_ctrl_z };

class DemoRun : public ::testing::TestWithParam<SourceForm> {};

TEST_P(DemoRun, GivesTheExpectedAssemblyFile) {
    const std::string demo = read_file(demo_source_path());
    const std::string expected = read_file(fixture_path("demo.expected.asm"));
    ASSERT_FALSE(demo.empty());
    ASSERT_FALSE(expected.empty());

    ScratchDirectory dir;
    const std::string source = GetParam() == SourceForm::lf     ? demo
                               : GetParam() == SourceForm::crlf ? crlf(demo)
                                                                : crlf(demo) + "\x1a" + "300 GOTO 10\r\n";
    write_bytes(dir.path() / "DEMO.BAS", source);
    quillet_test::ProcessResult run = run_in(dir, "DEMO.BAS");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file((dir.path() / "DEMO.asm").string()), crlf(expected));
    EXPECT_FALSE(fs::exists(dir.path() / "DEMO.tmp"));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, DemoRun, ::testing::Values(SourceForm::lf, SourceForm::crlf, SourceForm::crlf_ctrl_z),
                         [](const ::testing::TestParamInfo<SourceForm>& info) {
                             return info.param == SourceForm::lf     ? "lf"
                                    : info.param == SourceForm::crlf ? "crlf"
                                                                     : "crlf_ctrl_z";
                         });

// Before the filter: the code stream of the demo as the parse writes it.
TEST(DemoParse, CodeStreamBeforeFiltering) {
    const std::string expected = read_file(fixture_path("demo.code.txt"));
    ASSERT_FALSE(expected.empty());
    ParseOutcome outcome = parse_source(read_file(demo_source_path()));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.code, crlf(expected));
    EXPECT_EQ(outcome.variables, (std::vector<std::string>{"I", "Z", "Y", "X"}));
}

// The assembly file around code compiled as PROG.BAS with the default origins.
std::string data_segment(const std::vector<std::string>& variables) {
    return quillet_test::data_segment("0000", variables);
}

const std::string prog_header = quillet_test::program_header("PROG");
const std::string closing(quillet_test::closing_directive);

struct FaultyRun {
    const char* name;
    std::string source;
    std::string errors;
    std::string assembly;  // with "\n" line ends
};

const FaultyRun faulty_runs[] = {
    {"recovered_assignment", "10 A = 1 +", line_error(10, "parse error"),
     data_segment({"A"}) + prog_header + ".L10:\n\tmov\ta,#1\n\tmov\tdptr,#A\n\tmovx\t@dptr,a\n" + closing},
    {"header_written_again", "10 PRINT A K\n20 A = 1\n", line_error(10, "parse error"),
     data_segment({"K", "A"}) + prog_header +
         ".L10:\n\tmov\tdptr,#A\n\tmovx\ta,@dptr\n\tlcall\tprint\n\tlcall\ttitle\n\t.db\t10\n\t.db\t13\n\t.db\t0\n" +
         prog_header + prog_header + ".L20:\n\tmov\ta,#1\n\tmov\tdptr,#A\n\tmovx\t@dptr,a\n" + closing},
    // the parse is abandoned, and the file is written all the same
    {"abandoned_parse", "10 GOTO", line_error(10, "parse error"),
     data_segment({}) + prog_header + ".L10:\n.L10:\n" + closing},
};

class FaultyRunTest : public ::testing::TestWithParam<FaultyRun> {};

TEST_P(FaultyRunTest, StillWritesTheAssemblyFileAndEndsWithStatus2) {
    const FaultyRun& c = GetParam();
    ScratchDirectory dir;
    write_bytes(dir.path() / "PROG.BAS", c.source);
    quillet_test::ProcessResult run = run_in(dir, "PROG.BAS");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, c.errors);
    EXPECT_EQ(read_file((dir.path() / "PROG.asm").string()), crlf(c.assembly));
    EXPECT_FALSE(fs::exists(dir.path() / "PROG.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Sources, FaultyRunTest, ::testing::ValuesIn(faulty_runs),
                         [](const ::testing::TestParamInfo<FaultyRun>& info) { return info.param.name; });

// The stack overflow stops the parse, not the run; the status tells of it.
TEST(FaultyRun, StackOverflowStillWritesTheAssemblyFile) {
    std::string source;
    for (int line = 1; line <= 9996; ++line) {
        source += std::to_string(line) + " RETURN\n";
    }
    ScratchDirectory dir;
    write_bytes(dir.path() / "PROG.BAS", source);
    quillet_test::ProcessResult run = run_in(dir, "PROG.BAS");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line_error(9996, "parser stack overflow"));
    const std::string assembly = read_file((dir.path() / "PROG.asm").string());
    const std::string tail = crlf(".L9995:\n\tret\n.L9996:\n" + closing);
    ASSERT_GE(assembly.size(), tail.size());
    EXPECT_EQ(assembly.substr(assembly.size() - tail.size()), tail);
    const std::string head = crlf(data_segment({}) + prog_header + ".L1:\n\tret\n.L2:\n");
    EXPECT_EQ(assembly.substr(0, head.size()), head);
}

}  // namespace
}  // namespace quillet::test
