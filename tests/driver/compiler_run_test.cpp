// Whole compilation runs: the banner, the options as the run uses them, the
// derived file names, the assembly file put together from the data segment,
// the filtered code and the libraries, and what every failure leaves behind.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "naming_cases.h"
#include "run_harness.h"

namespace quillet_test {
namespace {

// The "-xy" case expects this line twice, one for each bad letter. It ends in a newline and starts
// without one, so in the tables it can be joined in front of messages that begin with "\n".
const std::string option_error_line = "get command line option: Invalid argument\n";

// The files in the working directory, by name.
std::set<std::string> directory_listing() {
    // A set sorts the names, so comparisons don't depend on the unspecified order in which
    // directory_iterator delivers entries. Subdirectories appear by name and are not entered, so
    // tests that use them check their contents separately.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Tests use relative file names and directory_listing() reads ".", so both depend on the working
// directory being the scratch directory. A test that changed directory would break both.
class CompilerRunTest : public ScratchDirTest {};

// ---- the complete program of the worked example ----

TEST_F(CompilerRunTest, DemoProgramCompilesToTheExpectedFile) {
    // Both variants of the source are held to one expected text with CR LF line ends, so the line
    // ends of the source must not show in the assembly file.
    const std::string source = read_bytes(demo_source_path());
    const std::string expected = crlf(read_bytes(fixture_path("demo.expected.asm")));
    // An empty source would make the two variants below identical and prove nothing about line
    // ends, so the test stops here.
    ASSERT_FALSE(source.empty());
    // The same file from a source with DOS line ends and from one with plain newlines.
    for (const std::string& text : {crlf(source), source}) {
        write_bytes("DEMO.BAS", text);
        // The second round starts with DEMO.asm from the first still in place and must produce the
        // same bytes, so neither the old file nor anything kept from the earlier run may influence
        // the result.
        for (int round = 0; round < 2; ++round) {
            RunResult run = run_quillet({"DEMO.BAS"});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, banner);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(read_bytes("DEMO.asm"), expected) << "round " << round;
            // The exact listing also shows that the temporary file is gone after a successful run.
            EXPECT_EQ(directory_listing(), (std::set<std::string>{"DEMO.BAS", "DEMO.asm"}));
        }
    }
}

// ---- options ----

struct OptionCase {
    std::vector<std::string> options;  // the words before P.BAS
    // Both origins are written as the assembly file shows them: lower-case hexadecimal padded to
    // at least four digits. 4096 becomes "1000", while 0x12345 keeps its five digits and is not
    // cut to 16 bits.
    const char* code_origin;
    const char* data_origin;
    std::string err;
    int status;  // 2 after an option error, the assembly file written all the same
};

// Each case appends P.BAS to its options and compares the whole assembly file. The code origin
// shows in the program header and the data origin in the data segment, so a value that reached the
// wrong option would be noticed.
TEST_F(CompilerRunTest, OptionsSetTheOriginsAndTheScanStopsWhereItShould) {
    // Numbers are read up to the first character that doesn't fit: "100h" is decimal 100, hence
    // 0064, and "5d6" is 5. A 0x prefix counts at the start of the argument, but "-0x10" yields 0.
    // -1 prints as its 32-bit pattern ffffffff. In "-c -d0x20" the second word is the argument of
    // -c and reads as 0, so the data origin stays 0000 as well.
    const std::vector<OptionCase> cases = {
        {{}, "0000", "0000", "", 0},
        {{"-c0x8000"}, "8000", "0000", "", 0},
        {{"-c", "4096"}, "1000", "0000", "", 0},
        {{"-d0X1f"}, "0000", "001f", "", 0},
        {{"-c", "100h"}, "0064", "0000", "", 0},
        {{"-c", "-0x10"}, "0000", "0000", "", 0},
        {{"-c", "1", "-c", "2"}, "0002", "0000", "", 0},
        {{"-c", "0x8000", "-d", "32768"}, "8000", "8000", "", 0},
        {{"-d", "-1"}, "0000", "ffffffff", "", 0},
        {{"-c", "0x12345"}, "12345", "0000", "", 0},
        // Beyond 32 bits the value saturates.
        {{"-c", "99999999999"}, "7fffffff", "0000", "", 0},
        {{"-d", "-99999999999"}, "0000", "80000000", "", 0},
        // The argument takes the rest of its word, or the whole next word.
        {{"-c5d6"}, "0005", "0000", "", 0},
        {{"-c", "-d0x20"}, "0000", "0000", "", 0},
        // A bad letter at the end of its word ends the scan; inside a word it does not.
        {{"-x", "-c", "100"}, "0000", "0000", option_error_line, 2},
        {{"-xc100"}, "0064", "0000", option_error_line, 2},
        {{"-xy", "-c", "100"}, "0000", "0000", option_error_line + option_error_line, 2},
        {{"-:c1"}, "0001", "0000", option_error_line, 2},
        {{"-C", "100"}, "0000", "0000", option_error_line, 2},
        // Words that end the options at once.
        {{"--", "-c", "100"}, "0000", "0000", "", 0},
        {{"-", "-c", "100"}, "0000", "0000", "", 0},
        {{"/c", "100"}, "0000", "0000", "", 0},
        {{"-c", "100", "EXTRA"}, "0064", "0000", "", 0},
        {{"-c", "100", "EXTRA", "-d", "5"}, "0064", "0000", "", 0},
    };
    // This program names no variables, so the expected file consists of fixed parts and the two
    // origins.
    write_bytes("P.BAS", "10 END\n");
    for (const OptionCase& c : cases) {
        std::vector<std::string> words = c.options;
        // The source must come last because the run takes the last word as its source. That is why
        // "EXTRA -d 5" still compiles P.BAS: the scan ends at EXTRA, and -d 5 is left unread.
        words.push_back("P.BAS");
        std::string label;
        for (const std::string& word : words) {
            label += word + " ";
        }
        RunResult run = run_quillet(words);
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_EQ(run.out, banner) << label;
        EXPECT_EQ(run.err, c.err) << label;
        EXPECT_EQ(read_bytes("P.asm"), crlf(data_segment(c.data_origin) + program_header("P", c.code_origin) +
                                            end_program_code() + std::string(closing_directive)))
            << label;
    }
}

// There is no status field because each of these runs must end with status 1.
struct SourceFailureCase {
    // This is the complete command line. Unlike the option cases, nothing is appended to it.
    std::vector<std::string> words;
    std::string out;
    std::string err;
};

// The source is the last word, whatever the options did with it.
TEST_F(CompilerRunTest, SourceThatCannotBeOpenedEndsTheRun) {
    // P.BAS exists so that {"P.BAS", "-c", "100"} means something: the scan ends at P.BAS, and the
    // run still tries to open the last word, "100", although a valid program was named earlier.
    write_bytes("P.BAS", "10 END\n");
    // On POSIX systems a directory can be opened for reading and fails only when it is read, so a
    // directory given as the source is a case apart from a name that doesn't exist.
    fs::create_directory("folder");
    const std::string cannot_open = "\nError - Unable to open basic program: ";
    // A lone "-c" lacks its argument, which gives the option error, and the same word is then
    // tried as the source. In the last case the library is announced although the source fails,
    // because the announcement belongs to the option scan, which comes first.
    const std::vector<SourceFailureCase> cases = {
        {{}, std::string(banner), "\nUsage: quillet [-c origin] [-d origin] [-l library] basic-program\n"},
        {{"MISSING.BAS"}, std::string(banner), cannot_open + "MISSING.BAS.\n"},
        {{"folder"}, std::string(banner), cannot_open + "folder.\n"},
        {{"-c"}, std::string(banner), option_error_line + cannot_open + "-c.\n"},
        {{"P.BAS", "-c", "100"}, std::string(banner), cannot_open + "100.\n"},
        {{"-l", "lib.asm", "MISSING.BAS"}, std::string(banner) + "Adding the library: lib.asm\n",
         cannot_open + "MISSING.BAS.\n"},
    };
    for (const SourceFailureCase& c : cases) {
        RunResult run = run_quillet(c.words);
        // front() on an empty vector is undefined, so the case without words needs a label of its
        // own.
        const std::string label = c.words.empty() ? "(no words)" : c.words.front();
        EXPECT_EQ(run.status, 1) << label;
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, c.err) << label;
        // The listing is unchanged after each case, so these runs end before any output file is
        // created.
        EXPECT_EQ(directory_listing(), (std::set<std::string>{"P.BAS", "folder"})) << label;
    }
}

// ---- file names ----

TEST_F(CompilerRunTest, OutputLiesBesideTheSourceUnderItsBaseName) {
    // The directories must exist before the loop, since some of the cases place their source in
    // them.
    make_naming_directories();
    const std::vector<NamingCase> cases = naming_cases(dir_.string());
    for (const NamingCase& c : cases) {
        write_bytes(c.source, "10 END\n");
        RunResult run = run_quillet({c.source});
        EXPECT_EQ(run.status, 0) << c.source;
        EXPECT_EQ(run.err, "") << c.source;
        EXPECT_EQ(read_bytes(c.asm_path), crlf(data_segment("0000") + program_header(c.base_name) +
                                               end_program_code() + std::string(closing_directive)))
            << c.source;
        EXPECT_FALSE(fs::exists(c.temp_path)) << c.source;
        // Source and output are removed after each case, so a later case can't find an earlier
        // file and the listing after the loop should hold directories alone. An output written to
        // the working directory instead of beside its source would remain and show there.
        fs::remove(c.source);
        fs::remove(c.asm_path);
    }
    EXPECT_EQ(directory_listing(), (std::set<std::string>{"sub", "x.y", std::string(40, 'd')}));
    EXPECT_TRUE(fs::is_empty("sub"));
    EXPECT_TRUE(fs::is_empty("x.y"));
    EXPECT_TRUE(fs::is_empty(deep_directory()));
}

// The old P.asm is far longer than the new one, so a file overwritten without being truncated
// would keep a tail of z's. If the old P.tmp were reused or appended to, its "stale" line would
// turn up in the assembly file.
TEST_F(CompilerRunTest, EarlierOutputFilesAreReplaced) {
    write_bytes("P.BAS", "10 END\n");
    write_bytes("P.asm", std::string(100000, 'z'));
    write_bytes("P.tmp", "stale\n\tpush\tacc\n");
    RunResult run = run_quillet({"P.BAS"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_bytes("P.asm"),
              crlf(data_segment("0000") + program_header("P") + end_program_code() + std::string(closing_directive)));
    EXPECT_FALSE(fs::exists("P.tmp"));
}

// A source named like one of the outputs must survive the run: it is refused
// before any file is touched.
TEST_F(CompilerRunTest, SourceIsNeverOverwrittenByAnOutput) {
    const std::string program = "10 A = 1\r\n20 END\r\n";
    // For base name P the run writes P.tmp and P.asm, so each of these sources collides with one
    // output. Opening that output for writing would empty the program before it was read.
    for (const char* source : {"P.tmp", "P.asm"}) {
        write_bytes(source, program);
        RunResult run = run_quillet({source});
        EXPECT_EQ(run.status, 1) << source;
        EXPECT_EQ(run.err, std::string("\nError - Output file would overwrite the basic program: ") + source + ".\n")
            << source;
        EXPECT_EQ(read_bytes(source), program) << source;
        EXPECT_EQ(directory_listing(), (std::set<std::string>{source})) << source;
        fs::remove(source);
    }
}

// The refusal must work both when P.asm doesn't exist yet and when it does, so it can't depend on
// finding the file on disk. In the second round the old contents must survive, which requires the
// refusal to come before P.asm is opened for writing.
TEST_F(CompilerRunTest, LibraryThatIsTheAssemblyFileIsRefused) {
    write_bytes("P.BAS", "10 END\n");
    // The order matters: the second round creates P.asm and leaves it there, so the round that
    // expects no such file has to run first.
    for (bool asm_exists : {false, true}) {
        if (asm_exists) {
            write_bytes("P.asm", "old output\n");
        }
        RunResult run = run_quillet({"-l", "P.asm", "P.BAS"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "\nError - Library is the output file: P.asm.\n");
        EXPECT_EQ(read_bytes("P.BAS"), "10 END\n");
        EXPECT_FALSE(fs::exists("P.tmp"));
        if (asm_exists) {
            EXPECT_EQ(read_bytes("P.asm"), "old output\n");
        } else {
            EXPECT_FALSE(fs::exists("P.asm"));
        }
    }
}

// ---- the assembly file ----

TEST_F(CompilerRunTest, GeneratedCodeIsFilteredAndTheTemporaryFileDeleted) {
    // Before filtering, the constant's push is followed by "pop acc" and "pop b" for the add, and
    // the add's own push by "pop acc" for the store. Both adjacent push/pop pairs on acc
    // disappear. The push of C stays because "mov a,#1" separates it from its "pop b". The scanner
    // meets A before C, so the data segment lists C first.
    write_bytes("P.BAS", "10 A = C + 1\n");
    RunResult run = run_quillet({"P.BAS"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The push of the constant meets the add's pop, and the add's push the store's pop.
    EXPECT_EQ(read_bytes("P.asm"), crlf(data_segment("0000", {"C", "A"}) + program_header("P") +
                                        ".L10:\n"
                                        "\tmov\tdptr,#C\n"
                                        "\tmovx\ta,@dptr\n"
                                        "\tpush\tacc\n"
                                        "\tmov\ta,#1\n"
                                        "\tpop\tb\n"
                                        "\tadd\ta,b\n"
                                        "\tmov\tdptr,#A\n"
                                        "\tmovx\t@dptr,a\n" +
                                        std::string(closing_directive)));
    EXPECT_EQ(directory_listing(), (std::set<std::string>{"P.BAS", "P.asm"}));
}

struct ProgramCase {
    const char* source;
    std::vector<std::string> variables;  // as the data segment lists them
    std::string err;
    int status;
};

// The data segment lists every name the scanner met, most recent first, and
// syntax errors leave the rest of the run as it is but its status.
TEST_F(CompilerRunTest, DataSegmentAndSyntaxErrors) {
    const std::vector<ProgramCase> cases = {
        {"10 END\n", {}, "", 0},
        {"10 READ P, Q, R\n", {"R", "Q", "P"}, "", 0},
        {"10 X = Y\n", {"Y", "X"}, "", 0},
        {"10 READ Cnt, CNT, cnt\n20 cnt = CNT\n", {"Cnt"}, "", 0},
        {"10 READ A1, A2, a1\n", {"A2", "A1"}, "", 0},
        {"10 A = = 5\n20 PRINT A\n", {"A"}, "\nLine number 10: parse error", 2},
        {"10 PRINT A K\n20 C = 1\n", {"C", "K", "A"}, "\nLine number 10: parse error", 2},
        {")\n", {}, "\nLine number 0: parse error", 2},
        // The parse is abandoned here, and the file is still finished.
        {"10 GOTO\n", {}, "\nLine number 10: parse error", 2},
        {"10 A = 1\n20 PRINT )\n30 K = 2\n40 K = 3\n50 PRINT )\n60 K = 4\n", {"K", "A"},
         "\nLine number 20: parse error\nLine number 50: parse error", 2},
    };
    for (const ProgramCase& c : cases) {
        write_bytes("P.BAS", c.source);
        RunResult run = run_quillet({"P.BAS"});
        EXPECT_EQ(run.status, c.status) << c.source;
        EXPECT_EQ(run.out, banner) << c.source;
        EXPECT_EQ(run.err, c.err) << c.source;
        const std::string asm_file = read_bytes("P.asm");
        // Only the beginning and end of the file are compared, so the table doesn't fix what code
        // is generated around a syntax error.
        const std::string head = crlf(data_segment("0000", c.variables) + program_header("P"));
        const std::string tail = crlf(closing_directive);
        EXPECT_EQ(asm_file.substr(0, head.size()), head) << c.source;
        // This has to stop the test before the next line: with a file shorter than the tail, the
        // unsigned subtraction would wrap and substr would throw. Requiring room for both parts
        // also keeps head and tail from overlapping.
        ASSERT_GE(asm_file.size(), head.size() + tail.size()) << c.source;
        EXPECT_EQ(asm_file.substr(asm_file.size() - tail.size()), tail) << c.source;
        EXPECT_FALSE(fs::exists("P.tmp")) << c.source;
    }
}

// ---- libraries ----

TEST_F(CompilerRunTest, LibrariesFollowTheCodeInCommandLineOrder) {
    write_bytes("P.BAS", "10 END\n");
    // a.lib ends with a push and b.lib begins with a pop. If the filter kept a held push from one
    // file to the next, the two would cancel and both lines would be lost.
    write_bytes("a.lib", "a1\r\n\tpush\tacc\r\n");
    // No pair across two files; within one the pair goes; a last line without
    // newline is ended by the closing directive.
    write_bytes("b.lib", "\tpop\tacc\nb1\n\tpush\tacc\n\tpop\tacc\nb2");
    // The library name is accepted both as the next word and as the rest of the option's word. The
    // two files also differ in line ends, and both must come out with CR LF.
    RunResult run = run_quillet({"-l", "a.lib", "-lb.lib", "P.BAS"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(banner) + "Adding the library: a.lib\nAdding the library: b.lib\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes("P.asm"), crlf(data_segment("0000") + program_header("P") + end_program_code() +
                                        "a1\n\tpush\tacc\n"
                                        "\tpop\tacc\nb1\n"
                                        "b2" +
                                        std::string(closing_directive)));
}

// A library over the limit is reported but not fatal: the run completes with the first four, in
// order, and ends with status 2. The fifth isn't announced either.
TEST_F(CompilerRunTest, AFifthLibraryIsDropped) {
    write_bytes("P.BAS", "10 END\n");
    std::string announcements;
    std::string copied;
    std::vector<std::string> words;
    for (int i = 1; i <= 5; ++i) {
        const std::string digit(1, static_cast<char>('0' + i));
        const std::string name = "l" + digit + ".lib";
        if (i <= 4) {
            const std::string text = "; library " + digit + "\n";
            write_bytes(name, text);
            announcements += "Adding the library: " + name + "\n";
            copied += text;
        }
        words.push_back("-l");
        words.push_back(name);  // the fifth does not exist: it must never be opened
    }
    words.push_back("P.BAS");
    RunResult run = run_quillet(words);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, std::string(banner) + announcements);
    EXPECT_EQ(run.err, "\nError - Maximum number of libraries exceeded.\n");
    EXPECT_EQ(read_bytes("P.asm"), crlf(data_segment("0000") + program_header("P") + end_program_code() + copied +
                                        std::string(closing_directive)));
}

TEST_F(CompilerRunTest, MissingLibraryEndsTheRunAfterTheOnesBefore) {
    write_bytes("P.BAS", "10 END\n");
    write_bytes("a.lib", "; first\n");
    // c.lib exists, so its text can be absent from P.asm only because the run stopped at gone.lib.
    write_bytes("c.lib", "; third\n");
    RunResult run = run_quillet({"-l", "a.lib", "-l", "gone.lib", "-l", "c.lib", "P.BAS"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string(banner) +
                           "Adding the library: a.lib\nAdding the library: gone.lib\nAdding the library: c.lib\n");
    EXPECT_EQ(run.err, "Error - Unable to open library: gone.lib\n");
    EXPECT_EQ(read_bytes("P.asm"), crlf(data_segment("0000") + program_header("P") + end_program_code() + "; first\n"));
    // By the time libraries are copied the temporary file has served its purpose, so it is gone
    // even though this run fails.
    EXPECT_FALSE(fs::exists("P.tmp"));
}

// ---- how a run ends ----

struct EndCase {
    const char* name;
    std::vector<std::string> words;
    std::string source;       // the text of P.BAS
    const char* in_the_way;   // a directory made where this output goes, or nullptr
    int status;
    std::string out;          // after the banner
    std::string err;
    std::set<std::string> files;  // the directory after the run
    bool assembly_complete;   // P.asm holds the data segment, the code and the closing directive
};

// Every way a run ends: its status, its messages and the files it leaves.  A
// run that reaches its end writes the whole assembly file; status 2 tells that
// something was reported on the way, and a fatal condition is status 1
// whatever came before it.
TEST_F(CompilerRunTest, EveryEndWithItsStatusMessagesAndFiles) {
    const std::string option_error = option_error_line;
    const std::string too_many = "\nError - Maximum number of libraries exceeded.\n";
    // The message has no newline at its end, so whatever follows runs straight on, as in "parse
    // errorError - Unable to open library". The expected texts are joined the same way.
    const std::string parse_error = "\nLine number 10: parse error";
    const std::string syntax_error = "10 A = = 5\n20 END\n";
    const std::string announced = "Adding the library: l.lib\n";
    // The limit counts options, not different files: naming the same library five times exceeds
    // it.
    const std::vector<std::string> five = {"-l", "l.lib", "-l", "l.lib", "-l", "l.lib", "-l", "l.lib", "-l", "l.lib"};
    // words is taken by value, so the list five stays unchanged and can serve several cases.
    auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    const std::set<std::string> compiled = {"P.BAS", "P.asm", "l.lib"};
    // These are the inputs alone, expected when a run ends before creating any output.
    const std::set<std::string> untouched = {"P.BAS", "l.lib"};
    // Where a fatal condition follows a reported error, both messages are expected but the status
    // is 1, not 2. The files show how far the run got: P.tmp remains if the run ends before the
    // code is copied, whereas a library that can't be opened leaves P.asm behind without its
    // closing directive.
    const std::vector<EndCase> cases = {
        {"clean", {"P.BAS"}, "10 END\n", nullptr, 0, "", "", compiled, true},
        {"clean with a library", {"-l", "l.lib", "P.BAS"}, "10 END\n", nullptr, 0, announced, "", compiled, true},
        {"syntax error", {"P.BAS"}, syntax_error, nullptr, 2, "", parse_error, compiled, true},
        {"stack limit", {"P.BAS"}, "10 A = " + std::string(10000, '-') + "1\n", nullptr, 2, "",
         "\nLine number 10: parser stack overflow", compiled, true},
        {"option error", {"-q", "P.BAS"}, "10 END\n", nullptr, 2, "", option_error, compiled, true},
        {"fifth library", with(five, {"P.BAS"}), "10 END\n", nullptr, 2, announced + announced + announced + announced,
         too_many, compiled, true},
        {"option error and syntax error", {"-xc1", "P.BAS"}, syntax_error, nullptr, 2, "", option_error + parse_error,
         compiled, true},
        // Fatal conditions.
        {"no source named", {}, "10 END\n", nullptr, 1, "",
         "\nUsage: quillet [-c origin] [-d origin] [-l library] basic-program\n", untouched, false},
        {"source missing", {"MISSING.BAS"}, "10 END\n", nullptr, 1, "",
         "\nError - Unable to open basic program: MISSING.BAS.\n", untouched, false},
        {"source missing after an option error", {"-q", "MISSING.BAS"}, "10 END\n", nullptr, 1, "",
         option_error + "\nError - Unable to open basic program: MISSING.BAS.\n", untouched, false},
        {"source missing after a fifth library", with(five, {"MISSING.BAS"}), "10 END\n", nullptr, 1,
         announced + announced + announced + announced,
         too_many + "\nError - Unable to open basic program: MISSING.BAS.\n", untouched, false},
        {"library is the output", {"-l", "P.asm", "P.BAS"}, "10 END\n", nullptr, 1, "Adding the library: P.asm\n",
         "\nError - Library is the output file: P.asm.\n", untouched, false},
        {"temporary file cannot be made", {"P.BAS"}, "10 END\n", "P.tmp", 1, "",
         "\nError - Unable to open file: P.tmp.\n", {"P.BAS", "P.tmp", "l.lib"}, false},
        {"assembly file cannot be made", {"P.BAS"}, syntax_error, "P.asm", 1, "",
         parse_error + "\nError - Unable to open file: P.asm.\n", {"P.BAS", "P.asm", "P.tmp", "l.lib"}, false},
        {"library missing", {"-l", "gone.lib", "P.BAS"}, "10 END\n", nullptr, 1, "Adding the library: gone.lib\n",
         "Error - Unable to open library: gone.lib\n", compiled, false},
        {"library missing after a syntax error", {"-l", "gone.lib", "P.BAS"}, syntax_error, nullptr, 1,
         "Adding the library: gone.lib\n", parse_error + "Error - Unable to open library: gone.lib\n", compiled,
         false},
        {"scanner limit after a syntax error", {"P.BAS"}, "10 A = = 5\n20 " + std::string(2000, 'A') + " = 1\n",
         nullptr, 1, "", parse_error + "flex input buffer overflowed\n", {"P.BAS", "P.tmp", "l.lib"}, false},
    };
    for (const EndCase& c : cases) {
        // The cases share one scratch directory, so it is emptied first. remove_all is used
        // because an earlier case may have left a directory named P.tmp or P.asm.
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            fs::remove_all(entry.path());
        }
        write_bytes("P.BAS", c.source);
        write_bytes("l.lib", "; l\n");
        // The obstacle is made after the clean-up and before the run, otherwise it would be
        // removed again.
        if (c.in_the_way != nullptr) {
            fs::create_directory(c.in_the_way);
        }
        RunResult run = run_quillet(c.words);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.out, std::string(banner) + c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(directory_listing(), c.files) << c.name;
        // P.asm may be absent, or may be the directory put in the way, and neither can be read as
        // a file.
        const std::string assembly = fs::is_regular_file("P.asm") ? read_bytes("P.asm") : "";
        // Both ends must match for the file to count as complete, and the result is compared with
        // the flag, so a fatal case fails if it leaves a finished file. The data segment without
        // variables is the start of one with them, so the check also holds for programs that use
        // A. "-xc1" moves just the code origin and leaves this prefix alone.
        EXPECT_EQ(assembly.starts_with(crlf(data_segment("0000"))) && assembly.ends_with(crlf(closing_directive)),
                  c.assembly_complete)
            << c.name;
    }
}

// ---- fatal conditions and the files they leave ----

TEST_F(CompilerRunTest, TemporaryFileThatCannotBeCreated) {
    write_bytes("P.BAS", "10 END\n");
    // A directory of that name makes creation fail whatever the user's permissions, even for root,
    // which a read-only file would not.
    fs::create_directory("P.tmp");
    RunResult run = run_quillet({"P.BAS"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "\nError - Unable to open file: P.tmp.\n");
    // No P.asm is listed: the run ends before the assembly file is begun, and the directory in the
    // way is neither removed nor filled.
    EXPECT_EQ(directory_listing(), (std::set<std::string>{"P.BAS", "P.tmp"}));
    EXPECT_TRUE(fs::is_empty("P.tmp"));
}

// P.tmp starts with the program header and has no data segment, which goes into the assembly file.
// The adjacent push and pop of acc are still there, showing that filtering happens while the code
// is copied to P.asm and not while it is generated.
TEST_F(CompilerRunTest, AssemblyFileThatCannotBeCreatedLeavesTheWholeTemporaryFile) {
    write_bytes("P.BAS", "10 A = 1\n");
    fs::create_directory("P.asm");
    RunResult run = run_quillet({"P.BAS"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "\nError - Unable to open file: P.asm.\n");
    // The code as generated, before any filtering.
    EXPECT_EQ(read_bytes("P.tmp"), crlf(program_header("P") +
                                        ".L10:\n"
                                        "\tmov\ta,#1\n"
                                        "\tpush\tacc\n"
                                        "\tpop\tacc\n"
                                        "\tmov\tdptr,#A\n"
                                        "\tmovx\t@dptr,a\n"));
    EXPECT_TRUE(fs::is_empty("P.asm"));
}

// The program header is in P.tmp although not even the first token could be scanned, so it is
// written before any statement is translated. P.asm doesn't exist because it is opened after the
// parse, which this run doesn't finish.
TEST_F(CompilerRunTest, ScannerLimitLeavesTheCodeGeneratedSoFar) {
    // A first token of 512 characters or more overflows the scanner's buffer.
    write_bytes("P.BAS", std::string(600, 'A') + " = 1\n");
    RunResult run = run_quillet({"P.BAS"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "flex input buffer overflowed\n");
    EXPECT_EQ(read_bytes("P.tmp"), crlf(program_header("P")));
    EXPECT_FALSE(fs::exists("P.asm"));
}

}  // namespace
}  // namespace quillet_test
