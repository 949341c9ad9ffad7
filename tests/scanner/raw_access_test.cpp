// Raw character access as the TITLE, REM and ASM statements use it: take
// characters up to a terminator, give the terminator back, go on with tokens.
#include <string>
#include <vector>

#include "scanner_harness.h"

namespace quillet::scanner_test {
namespace {

struct RawText {
    std::vector<std::int16_t> chars;  // the terminator excluded
    bool ended = false;               // end_of_input came before a terminator
};

// Reads raw characters until one of `terminators`, which is given back.
RawText read_rest(ScannerRun& run, std::string_view terminators) {
    RawText text;
    for (;;) {
        std::int16_t c = run.raw();
        if (c == end_of_input) {
            text.ended = true;
            return text;
        }
        if (c >= 0 && terminators.find(static_cast<char>(c)) != std::string_view::npos) {
            run.push_back(static_cast<char>(c));
            return text;
        }
        text.chars.push_back(c);
    }
}

std::vector<std::int16_t> codes_of(std::string_view text) {
    std::vector<std::int16_t> codes;
    for (char c : text) {
        codes.push_back(static_cast<signed char>(c));
    }
    return codes;
}

TEST(RawAccess, TitleTextEndsAtSemicolon) {
    ScannerRun run("TITLE Hello, world;X\n");
    ASSERT_EQ(run.next(), TITLE);
    RawText text = read_rest(run, ";\n");
    EXPECT_FALSE(text.ended);
    EXPECT_EQ(text.chars, codes_of(" Hello, world"));  // starts right after the keyword
    ASSERT_EQ(run.next(), ';');
    EXPECT_STREQ(run.scanner().token_text(), ";");
    ASSERT_EQ(run.next(), VARIABLE);
    EXPECT_STREQ(run.scanner().token_text(), "X");
    EXPECT_EQ(run.next(), END_OF_INPUT);
    EXPECT_EQ(run.names_in_entry_order(), std::vector<std::string>{"X"});
}

TEST(RawAccess, RawTextIsNotScanned) {
    // Names in the text never reach the variable table; tabs and doubled
    // blanks come back one by one.
    ScannerRun run("10 REM Ab  c\td[ 7\n20 END\n");
    ASSERT_EQ(run.next(), NUMBER);
    ASSERT_EQ(run.next(), REM);
    RawText text = read_rest(run, "\n");
    EXPECT_FALSE(text.ended);
    EXPECT_EQ(text.chars, codes_of(" Ab  c\td[ 7"));
    ASSERT_EQ(run.next(), NUMBER);  // the newline given back is dropped
    EXPECT_EQ(run.scanner().token_value, 20);
    ASSERT_EQ(run.next(), END);
    EXPECT_EQ(run.next(), END_OF_INPUT);
    EXPECT_TRUE(run.names_in_entry_order().empty());
}

// A remark at several places relative to the 512-character reads, once
// running to the end of the source and once ended by a newline.
TEST(RawAccess, RemarkToEndOfLineOrSource) {
    const std::string remark = " the rest of the line, read as it stands";
    for (int start : {0, 100, 505, 508, 509, 510, 511, 1020}) {
        for (bool newline : {false, true}) {
            SCOPED_TRACE("REM at " + std::to_string(start) + (newline ? " with newline" : " at the end"));
            ScannerRun run(std::string(static_cast<std::size_t>(start), ';') + "REM" + remark +
                           (newline ? "\n20 END" : ""));
            for (int i = 0; i < start; ++i) {
                ASSERT_EQ(run.next(), ';');
            }
            ASSERT_EQ(run.next(), REM);
            RawText text = read_rest(run, "\n");
            EXPECT_EQ(text.chars, codes_of(remark));
            EXPECT_EQ(text.ended, !newline);
            if (newline) {
                ASSERT_EQ(run.next(), NUMBER);
                ASSERT_EQ(run.next(), END);
            } else {
                EXPECT_TRUE(run.scanner().input_ended);
                EXPECT_EQ(run.raw(), end_of_input);
                EXPECT_EQ(run.raw(), end_of_input);
            }
            EXPECT_EQ(run.next(), END_OF_INPUT);
            EXPECT_STREQ(run.scanner().token_text(), "");
            EXPECT_EQ(run.next(), END_OF_INPUT);
            EXPECT_EQ(run.raw(), end_of_input);
            EXPECT_EQ(run.error_text(), "");
        }
    }
}

// A remark whose text runs past the end of the first block: the raw read
// refills from position 0, and giving back the newline found there moves
// the unread input to the end of the buffer.
TEST(RawAccess, ReadAcrossRefillThenPushBackAtZero) {
    // Offsets 0..506 are ';' (positions 1..507), REM at 508..510, " z" at
    // 511..512 (fill_end 512); the next read brings "\n20 END\n".
    ScannerRun run(std::string(507, ';') + "REM z\n20 END\n");
    Scanner& s = run.scanner();
    for (int i = 0; i < 507; ++i) {
        ASSERT_EQ(run.next(), ';');
    }
    ASSERT_EQ(run.next(), REM);
    EXPECT_EQ(s.token_start(), 508);
    EXPECT_EQ(s.scan_position(), 510);
    EXPECT_EQ(s.fill_end, 512);

    EXPECT_EQ(run.raw(), ' ');
    EXPECT_EQ(run.raw(), 'z');
    EXPECT_EQ(s.scan_position(), 512);
    EXPECT_EQ(run.raw(), '\n');  // read into positions 0..7
    EXPECT_EQ(s.token_start(), 0);
    EXPECT_EQ(s.scan_position(), 0);
    EXPECT_EQ(s.fill_end, 7);
    EXPECT_FALSE(s.input_ended);

    run.push_back('\n');  // positions 0..7 move to 1016..1023
    EXPECT_EQ(s.fill_end, 1023);
    EXPECT_EQ(s.scan_position(), 1015);
    EXPECT_EQ(s.token_start(), 0);
    // The newline given back stands at 1016, held behind the terminator.
    EXPECT_EQ(s.held_char, '\n');
    EXPECT_EQ(std::string(s.input_buffer + 1017, 7), "20 END\n");

    ASSERT_EQ(run.next(), NUMBER);
    EXPECT_STREQ(s.token_text(), "20");
    EXPECT_EQ(s.token_start(), 1017);
    EXPECT_EQ(s.scan_position(), 1018);
    ASSERT_EQ(run.next(), END);
    EXPECT_EQ(s.token_start(), 1020);
    EXPECT_EQ(s.scan_position(), 1022);
    // The final newline is compacted to position 0 before the read that
    // finds the end.
    EXPECT_EQ(run.next(), END_OF_INPUT);
    EXPECT_EQ(s.fill_end, 0);
    EXPECT_TRUE(s.input_ended);
    EXPECT_EQ(run.error_text(), "");
}

// A raw refill of a full block leaves fill_end at 511; the next refill for a
// token compacts before it reads.
TEST(RawAccess, FullRawRefillThenTokenRefillCompacts) {
    // ';' at 0..506, REM at 507..509, the remark " abcdefghij" at 510..520;
    // the raw refill brings offsets 512..1023 to positions 0..511.  After the
    // newline (521) come ';' at 522..1019 and a name at 1020..1029.
    const std::string name = "Qrstuvwxyz";
    ScannerRun run(std::string(507, ';') + "REM abcdefghij\n" + std::string(498, ';') + name + "\n");
    Scanner& s = run.scanner();
    for (int i = 0; i < 507; ++i) {
        ASSERT_EQ(run.next(), ';');
    }
    ASSERT_EQ(run.next(), REM);
    RawText text = read_rest(run, "\n");
    EXPECT_EQ(text.chars, codes_of(" abcdefghij"));
    EXPECT_EQ(s.fill_end, 511);
    EXPECT_EQ(s.scan_position(), 8);  // the newline at 9 given back
    for (int i = 0; i < 498; ++i) {
        ASSERT_EQ(run.next(), ';');
    }
    // The name's first four characters (positions 508..511) move to 0..3 and
    // the last seven characters of the source follow them.
    ASSERT_EQ(run.next(), VARIABLE);
    EXPECT_STREQ(s.token_text(), name.c_str());
    EXPECT_EQ(s.token_start(), 0);
    EXPECT_EQ(s.scan_position(), 9);
    EXPECT_EQ(s.fill_end, 10);
    EXPECT_EQ(run.next(), END_OF_INPUT);
    EXPECT_EQ(run.names_in_entry_order(), std::vector<std::string>{name});
}

TEST(RawAccess, HighBytesComeBackNegative) {
    ScannerRun run(std::string("ASM \x80\xff\xc8" "A\0b\n;", 12));
    ASSERT_EQ(run.next(), ASM);
    RawText text = read_rest(run, "\n");
    EXPECT_FALSE(text.ended);
    EXPECT_EQ(text.chars, (std::vector<std::int16_t>{' ', -128, -1, -56, 'A', 0, 'b'}));
    EXPECT_EQ(run.next(), ';');
    EXPECT_EQ(run.next(), END_OF_INPUT);
}

TEST(RawAccess, ByteFfIsNotTheEnd) {
    ScannerRun run("REM \xff\xff");
    ASSERT_EQ(run.next(), REM);
    EXPECT_EQ(run.raw(), ' ');
    EXPECT_EQ(run.raw(), -1);
    EXPECT_EQ(run.raw(), -1);
    EXPECT_EQ(run.raw(), end_of_input);
    EXPECT_EQ(run.next(), END_OF_INPUT);
}

TEST(RawAccess, CtrlZEndsRawText) {
    ScannerRun run("REM ab\x1a" "cd\n20 END\n");
    ASSERT_EQ(run.next(), REM);
    RawText text = read_rest(run, "\n");
    EXPECT_TRUE(text.ended);
    EXPECT_EQ(text.chars, codes_of(" ab"));
    EXPECT_EQ(run.raw(), end_of_input);
    EXPECT_EQ(run.next(), END_OF_INPUT);
}

}  // namespace
}  // namespace quillet::scanner_test
