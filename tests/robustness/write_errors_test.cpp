// Files that cannot be written whole: the run is held to a file-size limit,
// with SIGXFSZ ignored so that a write past the limit fails instead of
// ending the process.  Either output that comes out short is reported and
// ends the run with status 1; a short temporary file stops the run before
// the assembly file is made.
#include <string>

#include <gtest/gtest.h>

#include "robustness_support.h"

namespace quillet::robustness {
namespace {

// `count` numbered PRINT lines: about 70 bytes of code each.
std::string print_lines(int count) {
    std::string source;
    for (int line = 1; line <= count; ++line) {
        source += std::to_string(line * 10) + " PRINT 1\n";
    }
    return source;
}

std::string library_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "; a line of the library\n";
    }
    return text;
}

struct WriteCase {
    const char* name;
    std::string source;
    std::string library;  // empty: no -l option
    rlim_t limit;
    const char* short_file;  // the file reported, or nullptr for a complete run
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteErrors : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteErrors, ShortFileIsReportedAndEndsTheRun) {
    const WriteCase& c = GetParam();
    ScratchDirectory dir;
    write_bytes(dir / "P.BAS", c.source);
    std::vector<std::string> args;
    std::string expected_out = "Quillet Version 1.2\n";
    if (!c.library.empty()) {
        write_bytes(dir / "LIB.S", c.library);
        args = {"-l", "LIB.S"};
        expected_out += "Adding the library: LIB.S\n";
    }
    args.push_back("P.BAS");

    const RunResult run = run_executable(args, dir.path(), {c.limit});

    EXPECT_EQ(run.out, expected_out);
    if (c.short_file == nullptr) {
        expect_clean_end(run, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(fs::exists(dir / "P.tmp"));
        EXPECT_TRUE(read_bytes(dir / "P.asm").ends_with(closing_directive));
        return;
    }
    expect_clean_end(run, 1);
    EXPECT_EQ(run.err, std::string("\nError - Unable to write file: ") + c.short_file + ".\n");
    if (std::string(c.short_file) == "P.tmp") {
        EXPECT_FALSE(fs::exists(dir / "P.asm")) << "the assembly file was made after the temporary file came out short";
    } else {
        // The temporary file was complete and is gone before the libraries are copied.
        EXPECT_FALSE(fs::exists(dir / "P.tmp"));
        EXPECT_TRUE(read_bytes(dir / "P.asm").starts_with(data_segment({}) + program_header("P")))
            << "what fitted was not written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSizeLimit, WriteErrors,
    testing::Values(
        // The code stream outgrows the limit at the final flush of the temporary file.
        WriteCase{"TemporaryFileAtClose", print_lines(40), "", 1024, "P.tmp"},
        // ... or long before, while the parse is still writing.
        WriteCase{"TemporaryFileDuringParse", print_lines(3000), "", 1024, "P.tmp"},
        // A short code stream, but the library makes the assembly file too long.
        WriteCase{"AssemblyFile", "10 END\n", library_lines(200), 1024, "P.asm"},
        // The same run with room enough completes: the limit is what fails above.
        WriteCase{"RoomEnough", "10 END\n", library_lines(200), 1 << 20, nullptr},
        WriteCase{"RoomEnoughForCode", print_lines(3000), "", 1 << 22, nullptr}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::robustness
