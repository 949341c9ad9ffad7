// The push/pop filter on single inputs, and the libraries copied through it.
#include "output_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_files.h"
#include "console.h"

namespace quillet {
namespace {

using quillet_test::crlf;
using quillet_test::write_bytes;

std::string filtered(const std::string& input) {
    TextReader code_stream(input);
    TextWriter asm_stream;
    copy_filtered(code_stream, asm_stream);
    return asm_stream.contents();
}

struct FilterCase {
    const char* what;
    std::string input;
    std::string output;  // before the newlines become CR LF
};

const std::string push = "\tpush\tacc\n";
const std::string pop = "\tpop\tacc\n";

TEST(CopyFiltered, DropsEveryPushDirectlyFollowedByAPop) {
    const std::vector<FilterCase> cases = {
        {"a pair", push + pop, ""},
        {"a pair between other lines", "\tmov\ta,#1\n" + push + pop + "\tmov\tdptr,#A\n",
         "\tmov\ta,#1\n\tmov\tdptr,#A\n"},
        {"two pairs", push + pop + push + pop, ""},
        {"push push pop: the partner is not examined again", push + push + pop, push + push + pop},
        {"push pop pop", push + pop + pop, pop},
        {"push, other line, pop", push + "\tmov\ta,b\n" + pop, push + "\tmov\ta,b\n" + pop},
        {"push as the last line", "x\n" + push, "x\n" + push},
        {"push at the end without newline", "x\n\tpush\tacc", "x\n\tpush\tacc"},
        {"push then an empty line", push + "\n" + pop, push + "\n" + pop},
        {"push then a label", push + ".N0000:\n" + pop, push + ".N0000:\n" + pop},
        {"push then a pop of another register", push + "\tpop\tb\n", push + "\tpop\tb\n"},
        {"a pop on its own", "\tmov\ta,#1\n" + pop, "\tmov\ta,#1\n" + pop},
        {"another register pushed", "\tpush\tb\n" + pop, "\tpush\tb\n" + pop},
        {"the markers anywhere in a line, comments too", "; push\tacc here\n\tmov\ta,b\t; pop\tacc\n", ""},
        {"a trailing blank does not matter", "\tpush\tacc \n" + pop, ""},
        {"a blank instead of the tab is no marker", "\tpush acc\n\tpop acc\n", "\tpush acc\n\tpop acc\n"},
        {"upper case is no marker", "\tPUSH\tACC\n" + pop, "\tPUSH\tACC\n" + pop},
        {"a zero byte ends what is written of its line", std::string("ab\0cd\nef\n", 9), "abef\n"},
        {"CR LF input", "\tmov\ta,#1\r\n\tpush\tacc\r\n\tpop\tacc\r\n", "\tmov\ta,#1\n"},
        {"Ctrl-Z ends the input", "a\n\x1a" + push + "b\n", "a\n"},
        {"empty input", "", ""},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(filtered(c.input), crlf(c.output)) << c.what;
    }
}

// Lines of more than 255 characters are read, and filtered, in pieces.
TEST(CopyFiltered, LongLinesAreHandledPieceByPiece) {
    const std::string plain = std::string(600, 'x') + "\n";
    const std::vector<FilterCase> cases = {
        {"a long line without markers", plain + "tail\n", plain + "tail\n"},
        // 245 characters and the push line's 10 fill one piece: the pair is whole.
        {"push line ending a full piece", std::string(245, 'x') + push + pop, ""},
        // One more character and the newline is a piece of its own, the pop's partner no more.
        {"push line one past a piece", std::string(246, 'x') + push + pop, std::string(246, 'x') + push + pop},
        // The second piece of a line is a push line of its own.
        {"marker in the second piece", std::string(255, 'x') + push + pop, std::string(255, 'x')},
        // A marker split across two pieces is no marker.
        {"marker split by the piece boundary", std::string(250, 'x') + push + pop,
         std::string(250, 'x') + push + pop},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(filtered(c.input), crlf(c.output)) << c.what;
    }
}

class AppendLibrariesTest : public quillet_test::ScratchDirTest {
protected:
    quillet_test::CapturedStream out_;
    quillet_test::CapturedStream err_;
    Console console_{out_.get(), err_.get()};
};

TEST_F(AppendLibrariesTest, CopiesEachLibraryInTurnThroughTheFilter) {
    write_bytes("a.lib", "a1\r\n" + push);
    write_bytes("b.lib", pop + "b1\n" + push + pop + "b2");
    write_bytes("c.lib", "c1\n\x1a" "after the end\n");
    write_bytes("d.lib", "d1\n");
    const char* const names[] = {"a.lib", "b.lib", "c.lib", "d.lib"};
    TextWriter asm_stream;
    append_libraries(names, 4, asm_stream, console_);
    // No pair is formed across two files; a missing last newline runs on.
    EXPECT_EQ(asm_stream.contents(), crlf("a1\n" + push + pop + "b1\nb2c1\nd1\n"));
    EXPECT_EQ(out_.text(), "");
    EXPECT_EQ(err_.text(), "");
}

TEST_F(AppendLibrariesTest, NoLibraryWritesNothing) {
    TextWriter asm_stream;
    append_libraries(nullptr, 0, asm_stream, console_);
    EXPECT_EQ(asm_stream.contents(), "");
}

TEST_F(AppendLibrariesTest, MissingLibraryEndsTheRunAfterTheOnesBefore) {
    write_bytes("a.lib", "; first\n");
    write_bytes("c.lib", "; third\n");
    const char* const names[] = {"a.lib", "gone.lib", "c.lib"};
    TextWriter asm_stream;
    EXPECT_THROW(append_libraries(names, 3, asm_stream, console_), FatalError);
    EXPECT_EQ(asm_stream.contents(), crlf("; first\n"));
    EXPECT_EQ(err_.text(), "Error - Unable to open library: gone.lib\n");
}

}  // namespace
}  // namespace quillet
