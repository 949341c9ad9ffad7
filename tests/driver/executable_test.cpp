// The quillet program itself: its exit status, which of its two console
// streams each message goes to, its options and the names of its outputs.
// These tests also run a Windows build under wine (see quillet_program.h).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "naming_cases.h"
#include "option_scan_cases.h"
#include "quillet_program.h"
#include "run_harness.h"

namespace quillet_test {
namespace {

struct ProcessCase {
    std::string arguments;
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

// Runs the executable in the scratch directory, with the switch character
// it takes, and checks its outcome against `c`.  (Outputs cut short by a file-size limit: robustness/.)
void expect_run(const ProcessCase& c, const fs::path& dir) {
    const ProcessResult run = run_executable(switched(words_of(c.arguments), quillet_program().switch_character), dir);
    EXPECT_FALSE(run.timed_out) << c.arguments;
    EXPECT_EQ(run.signal, 0) << c.arguments;
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.out, console_text(c.out)) << c.arguments;
    EXPECT_EQ(run.err, console_text(c.err)) << c.arguments;
}

// Each kind of end with its status: 0 for a clean run; 2 for one that reached
// its end and wrote its assembly file after reporting a syntax error, the
// parser's stack limit, an option error or a dropped library; 1 for a fatal
// condition, whatever was reported before it.
TEST_F(ExecutableTest, ExitStatusAndConsoleStreams) {
    write_bytes("P.BAS", "10 END\n");
    write_bytes("BAD.BAS", "10 A = = 5\n20 END\n");
    write_bytes("DEEP.BAS", "10 A = " + std::string(10000, '(') + "1\n");
    write_bytes("LONG.BAS", "10 A = = 5\n20 " + std::string(2000, 'A') + " = 1\n");
    write_bytes("a.lib", "; a\n");
    const std::string announce = "Adding the library: a.lib\n";
    const std::string option_error = "get command line option: Invalid argument\n";
    const std::string too_many = "\nError - Maximum number of libraries exceeded.\n";
    const std::string five_libraries = "-l a.lib -l a.lib -l a.lib -l a.lib -l a.lib ";
    const std::string four_announced = announce + announce + announce + announce;
    const std::vector<ProcessCase> cases = {
        {"P.BAS", 0, std::string(banner), ""},
        {"-l a.lib P.BAS", 0, std::string(banner) + announce, ""},
        {"BAD.BAS", 2, std::string(banner), "\nLine number 10: parse error"},
        {"DEEP.BAS", 2, std::string(banner), "\nLine number 10: parser stack overflow"},
        {"-q P.BAS", 2, std::string(banner), option_error},
        // The missing argument's option word is then the source, as this system writes it.
        {"-c", 1, std::string(banner),
         option_error + "\nError - Unable to open basic program: " + switched("-c", quillet_program().switch_character) +
             ".\n"},
        {five_libraries + "P.BAS", 2, std::string(banner) + four_announced, too_many},
        {"-q " + five_libraries + "BAD.BAS", 2, std::string(banner), option_error + "\nLine number 10: parse error"},
        {"-x" + five_libraries.substr(1) + "BAD.BAS", 2, std::string(banner) + four_announced,
         option_error + too_many + "\nLine number 10: parse error"},
        {"MISSING.BAS", 1, std::string(banner), "\nError - Unable to open basic program: MISSING.BAS.\n"},
        {"-q MISSING.BAS", 1, std::string(banner),
         option_error + "\nError - Unable to open basic program: MISSING.BAS.\n"},
        {"-l gone.lib P.BAS", 1, std::string(banner) + "Adding the library: gone.lib\n",
         "Error - Unable to open library: gone.lib\n"},
        {"-l gone.lib BAD.BAS", 1, std::string(banner) + "Adding the library: gone.lib\n",
         "\nLine number 10: parse error" + std::string("Error - Unable to open library: gone.lib\n")},
        {"LONG.BAS", 1, std::string(banner), "\nLine number 10: parse errorflex input buffer overflowed\n"},
    };
    for (const ProcessCase& c : cases) {
        expect_run(c, dir_);
    }
    // The last run that reached its end left its assembly file and no temporary file.
    EXPECT_TRUE(fs::exists("BAD.asm"));
    EXPECT_FALSE(fs::exists("BAD.tmp"));
}

TEST_F(ExecutableTest, UsageShowsTheSwitchCharacter) {
    const ProcessResult run = run_executable({}, dir_);
    const std::string sw(1, quillet_program().switch_character);
    expect_clean_end(run, 1);
    EXPECT_EQ(run.out, console_text(banner));
    EXPECT_EQ(run.err, console_text("\nUsage: quillet [" + sw + "c origin] [" + sw + "d origin] [" + sw +
                                    "l library] basic-program\n"));
}

// The option scanner's table, run through the program with its own switch
// character: what the scan found shows in the console and the origins.
TEST_F(ExecutableTest, OptionScanCases) {
    const std::vector<OptionScanCase> cases = option_scan_cases();
    ASSERT_FALSE(cases.empty());
    write_bytes("P.BAS", "10 END\n");
    write_bytes("a", "; a\n");
    write_bytes("b", "; b\n");
    const std::string error_line = "get command line option: Invalid argument\n";
    for (const OptionScanCase& written : cases) {
        const OptionScanCase c = written.switched_to(quillet_program().switch_character);
        fs::remove("P.asm");
        const ProcessResult run = run_executable(c.words, dir_);
        std::string out = std::string(banner);
        for (const std::string& found : c.found) {
            if (found.rfind("l=", 0) == 0) {
                out += "Adding the library: " + found.substr(2) + "\n";
            }
        }
        std::string errors;
        for (int i = 0; i < c.error_lines; ++i) {
            errors += error_line;
        }
        EXPECT_FALSE(run.timed_out) << c.label();
        EXPECT_EQ(run.out, console_text(out)) << c.label();
        EXPECT_EQ(run.status, c.status) << c.label();
        if (!c.compiles) {
            EXPECT_EQ(run.err.substr(0, console_text(errors).size()), console_text(errors)) << c.label();
            // A failed run never finishes an assembly file.
            EXPECT_EQ(read_bytes("P.asm").find(crlf(closing_directive)), std::string::npos) << c.label();
            continue;
        }
        EXPECT_EQ(run.err, console_text(errors)) << c.label();
        const std::string assembly = read_bytes("P.asm");
        EXPECT_EQ(assembly.substr(0, crlf(data_segment(c.data_origin)).size()), crlf(data_segment(c.data_origin)))
            << c.label();
        EXPECT_NE(assembly.find(crlf(program_header("P", c.code_origin))), std::string::npos) << c.label();
    }
}

// Paths as the user writes them: the outputs lie beside the source, named
// by the 8-character base name.  A Windows program is given the scratch
// directory with its drive and '\' (a word that begins with '/' would be
// an option there).
TEST_F(ExecutableTest, OutputLiesBesideTheSource) {
    make_naming_directories();
    std::string here = dir_.string();
    if (quillet_program().windows) {
        here = "Z:" + here;
        for (char& ch : here) {
            ch = ch == '/' ? '\\' : ch;
        }
    }
    std::vector<NamingCase> cases = naming_cases(here);
    if (quillet_program().windows) {
        cases.push_back({here + "\\sub\\ABSOLUTE.BAS", here + "\\sub\\ABSOLUTE.asm",
                         here + "\\sub\\ABSOLUTE.tmp", "ABSOLUTE"});
    }
    for (const NamingCase& c : cases) {
        const fs::path source = file_on_disk(c.source);
        if (source.has_parent_path()) {
            fs::create_directories(source.parent_path());
        }
        write_bytes(source, "10 END\n");
        const ProcessResult run = run_executable({c.source}, dir_);
        EXPECT_FALSE(run.timed_out) << c.source;
        EXPECT_EQ(run.status, 0) << c.source;
        EXPECT_EQ(run.out, console_text(banner)) << c.source;
        EXPECT_EQ(run.err, "") << c.source;
        EXPECT_EQ(read_bytes(file_on_disk(c.asm_path)),
                  crlf(data_segment("0000") + program_header(c.base_name) + end_program_code() +
                       std::string(closing_directive)))
            << c.source;
        EXPECT_FALSE(fs::exists(file_on_disk(c.temp_path))) << c.source;
        fs::remove(source);
        fs::remove(file_on_disk(c.asm_path));
    }
    // Nothing was written anywhere else.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

}  // namespace
}  // namespace quillet_test
