// The input buffer: block reads, compaction, the end of the input and the
// limit on the length of one token.
#include <string>
#include <vector>

#include "scanner_harness.h"

namespace quillet::scanner_test {
namespace {

struct Positions {
    TokenCode code;
    std::string text;
    int token_start;
    int scan_position;
    int fill_end;
    bool input_ended;
};

TEST(InputBuffer, TraceOfTenEnd) {
    ScannerRun run("10 END\n");
    Scanner& s = run.scanner();
    // The first read lands at positions 1 to 7; the newline read at the
    // third call ends the input; later calls read nothing more.
    const std::vector<Positions> steps = {
        {NUMBER, "10", 1, 2, 7, false},
        {END, "END", 4, 6, 7, false},
        {END_OF_INPUT, "", 8, 7, 7, true},
        {END_OF_INPUT, "", 8, 7, 7, true},
    };
    const char held[] = {' ', '\n'};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        const Positions& step = steps[i];
        ASSERT_EQ(run.next(), step.code);
        EXPECT_STREQ(s.token_text(), step.text.c_str());
        EXPECT_EQ(s.token_start(), step.token_start);
        EXPECT_EQ(s.scan_position(), step.scan_position);
        EXPECT_EQ(s.fill_end, step.fill_end);
        EXPECT_EQ(s.input_ended, step.input_ended);
        if (i < 2) {
            EXPECT_EQ(s.held_char, held[i]);
            EXPECT_EQ(s.input_buffer[s.scan_position() + 1], '\0');
        }
    }
    EXPECT_EQ(s.token_value, 10);
    EXPECT_EQ(std::string(s.input_buffer + 1, 7), "10 END\n");
}

enum class Kind { name, number, blanks, newlines };

struct LongToken {
    const char* why;
    int start;   // source offset where the long token begins
    Kind kind;
    int length;
    bool closed;  // a ';' follows it; otherwise it ends the source
    bool overflows;
};

std::string long_token_text(Kind kind, int length) {
    switch (kind) {
    case Kind::name:
        return "Q" + std::string(static_cast<std::size_t>(length - 1), 'z');
    case Kind::number:
        return std::string(static_cast<std::size_t>(length), '7');
    case Kind::blanks:
    {
        std::string run;
        for (int i = 0; i < length; ++i) {
            run += i % 3 == 2 ? '\t' : ' ';
        }
        return run;
    }
    case Kind::newlines:
        return std::string(static_cast<std::size_t>(length), '\n');
    }
    return {};
}

// Reads after the first fill the positions from 0 on with source offsets
// 512 * m onward, and every refill after the first compacts.  A token at
// offset s (r = s mod 512) of length L, followed by a character, meets a
// refill with 512 or more of its characters pending exactly when L >= 512
// (r = 0) or L >= 1024 - r (r > 0).
const std::vector<LongToken>& long_token_cases() {
    static const std::vector<LongToken> cases = {
        {"first token of 511", 0, Kind::name, 511, true, false},
        {"first token of 511, ending the source", 0, Kind::name, 511, false, false},
        {"first token of 512", 0, Kind::name, 512, true, true},
        {"first token of 512, ending the source", 0, Kind::name, 512, false, true},
        {"first number of 511", 0, Kind::number, 511, true, false},
        {"first number of 512", 0, Kind::number, 512, true, true},
        {"first blanks of 511", 0, Kind::blanks, 511, true, false},
        {"first blanks of 512", 0, Kind::blanks, 512, true, true},
        {"511 at r=1", 1, Kind::name, 511, true, false},
        {"511 at r=300", 300, Kind::number, 511, true, false},
        {"511 at r=511", 511, Kind::name, 511, true, false},
        {"511 at r=0 of the second block", 512, Kind::name, 511, true, false},
        {"511 at r=488", 1000, Kind::blanks, 511, true, false},
        {"511 blank lines at r=200", 200, Kind::newlines, 511, true, false},
        {"1023 at r=1", 1, Kind::name, 1023, true, true},
        {"1023 at r=300", 300, Kind::number, 1023, true, true},
        {"1023 at r=511", 511, Kind::blanks, 1023, true, true},
        {"1023 at r=0", 512, Kind::name, 1023, true, true},
        {"1022 at r=1 is the longest that passes", 1, Kind::name, 1022, true, false},
        {"1022 at r=2", 2, Kind::name, 1022, true, true},
        {"600 at r=100", 100, Kind::name, 600, true, false},
        {"600 at r=423", 423, Kind::name, 600, true, false},
        {"600 at r=424", 424, Kind::name, 600, true, true},
        {"600 at r=0", 512, Kind::name, 600, true, true},
        {"600 at r=488", 1000, Kind::name, 600, true, true},
        {"600 at r=511", 1023, Kind::name, 600, true, true},
        {"600 at r=1 of the third block", 1025, Kind::name, 600, true, false},
        {"600 digits at r=423", 423, Kind::number, 600, true, false},
        {"600 digits at r=424", 424, Kind::number, 600, true, true},
        {"600 blanks at r=423", 423, Kind::blanks, 600, true, false},
        {"600 blanks at r=424", 424, Kind::blanks, 600, true, true},
        // Offsets 300..899 end the source: the last read leaves fill_end at
        // 599, and the refill that would find the end compacts first.
        {"600 at r=300, ending the source", 300, Kind::name, 600, false, true},
        {"600 at r=300", 300, Kind::name, 600, true, false},
        {"1100 newlines at 0", 0, Kind::newlines, 1100, true, true},
        {"1100 newlines at 1", 1, Kind::newlines, 1100, true, true},
        {"1100 newlines at 300", 300, Kind::newlines, 1100, true, true},
        {"1100 newlines at 511", 511, Kind::newlines, 1100, true, true},
        {"1100 newlines at 512", 512, Kind::newlines, 1100, true, true},
        {"1100 newlines at 700", 700, Kind::newlines, 1100, true, true},
    };
    return cases;
}

void check_long_token(const LongToken& c) {
    SCOPED_TRACE(c.why);
    const std::string token = long_token_text(c.kind, c.length);
    ScannerRun run(std::string(static_cast<std::size_t>(c.start), ';') + token + (c.closed ? ";" : ""));
    const bool dropped = c.kind == Kind::blanks || c.kind == Kind::newlines;

    // The short tokens before it.
    for (int i = 0; i < c.start; ++i) {
        ASSERT_EQ(run.next(), ';') << "token " << i;
    }
    std::vector<TokenCode> rest;
    bool stopped = false;
    try {
        for (TokenCode code = run.next(); code != END_OF_INPUT; code = run.next()) {
            rest.push_back(code);
            if (code == VARIABLE || code == NUMBER) {
                EXPECT_EQ(run.text(), token);
            }
        }
    } catch (const FatalError&) {
        stopped = true;
    }
    ASSERT_EQ(stopped, c.overflows);
    if (c.overflows) {
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(run.error_text(), "flex input buffer overflowed\n");
        EXPECT_GE(run.scanner().fill_end, 511);
        EXPECT_EQ(run.scanner().token_start(), 0);
        return;
    }
    std::vector<TokenCode> expected;
    if (!dropped) {
        expected.push_back(c.kind == Kind::name ? VARIABLE : NUMBER);
    }
    if (c.closed) {
        expected.push_back(';');
    }
    EXPECT_EQ(rest, expected);
    EXPECT_EQ(run.error_text(), "");
}

TEST(InputBuffer, TokenLengthLimit) {
    for (const LongToken& c : long_token_cases()) {
        check_long_token(c);
    }
}

// The overflow reports the positions the refill found: 600 characters
// pending at 0..599 once the token at offset 424 needs offset 1024.
TEST(InputBuffer, OverflowLeavesTheCompactedToken) {
    ScannerRun run(std::string(424, ';') + long_token_text(Kind::name, 600) + ";");
    for (int i = 0; i < 424; ++i) {
        ASSERT_EQ(run.next(), ';');
    }
    EXPECT_THROW(run.next(), FatalError);
    Scanner& s = run.scanner();
    EXPECT_EQ(s.token_start(), 0);
    EXPECT_EQ(s.fill_end, 599);
    EXPECT_EQ(s.scan_position(), 599);
    EXPECT_EQ(std::string(s.input_buffer, 600), long_token_text(Kind::name, 600));
    EXPECT_EQ(run.error_text(), "flex input buffer overflowed\n");
}

// Raw reads that take the whole first block leave the next token to begin
// just behind the buffered text, past the compaction point: nothing is
// pending, the compaction leaves fill_end at -1, and the token is read from
// the start of the refilled buffer.
TEST(InputBuffer, CompactionWithNothingPending) {
    ScannerRun run(std::string(512, ';') + "AB;");
    Scanner& s = run.scanner();
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(run.raw(), ';');
    }
    EXPECT_EQ(s.fill_end, 511);
    EXPECT_EQ(s.scan_position(), 511);
    ASSERT_EQ(run.next(), VARIABLE);
    EXPECT_STREQ(s.token_text(), "AB");
    EXPECT_EQ(s.token_start(), 0);
    EXPECT_EQ(s.scan_position(), 1);
    EXPECT_EQ(s.fill_end, 2);
    EXPECT_EQ(run.next(), ';');
    EXPECT_EQ(run.next(), END_OF_INPUT);
    EXPECT_EQ(run.error_text(), "");
}

// Successive push-backs run out of room in front of the unread input: the
// first one at position 0 moves the input to the end of the buffer, and the
// next one at position 0 finds nothing to move.
TEST(InputBuffer, PushBackOverflow) {
    ScannerRun run("10 END\n");
    ASSERT_EQ(run.next(), NUMBER);  // scan_position 2, fill_end 7
    Scanner& s = run.scanner();
    run.push_back('a');
    run.push_back('b');
    ASSERT_EQ(s.scan_position(), 0);
    run.push_back('c');  // positions 0..7 move to 1016..1023
    EXPECT_EQ(s.fill_end, 1023);
    EXPECT_EQ(s.scan_position(), 1015);
    for (int i = 0; i < 1015; ++i) {
        run.push_back(static_cast<char>('d' + i % 20));
    }
    ASSERT_EQ(s.scan_position(), 0);
    EXPECT_EQ(run.error_text(), "");
    EXPECT_THROW(run.push_back('!'), FatalError);
    EXPECT_EQ(run.error_text(), "flex scanner push-back overflow\n");
}

}  // namespace
}  // namespace quillet::scanner_test
