// The code of a program keeps the 8051 stack balanced: each statement leaves
// it as it found it, except that a FOR leaves its limit until its NEXT.  In a
// checked build the parser verifies every expression and statement as it is
// reduced and stops the run at the first that is off.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_harness.h"

namespace quillet::test {
namespace {

struct DepthCase {
    const char* what;
    std::string source;
    std::int32_t depth_left;
};

TEST(StackDepth, EveryConstructLeavesTheStackAsItFoundIt) {
    const std::vector<DepthCase> cases = {
        {"operators and operands", "10 A = 1 + 2 * (3 - B) / 5 MOD 4 AND 5 XOR 6 OR -7\n", 0},
        {"registers and memory", "10 ACC = MEM[1:2] : MEM[B:ACC] = P1\n", 0},
        {"calls with and without an argument and a result",
         "10 DELAY[] : DELAY[A + 1] : X = READY[] + READY[B]\n", 0},
        {"print, read and title", "10 PRINT A, MEM[1:2], 3;\n20 READ A, C, D\n30 TITLE hi;\n40 PRINT 1\n", 0},
        {"jumps", "10 IF (A > B + 1) THEN 10\n20 IF (A < B) THEN 10 : GOSUB 10 : RETURN : GOTO 10\n", 0},
        {"raw text and END", "10 REM x\n20 ASM nop\n30 END\n", 0},
        {"nested loops", "10 FOR I = 1 TO 3\n20 FOR J = I TO I * 2\n30 NEXT J\n40 NEXT I\n", 0},
        {"an open loop keeps its limit", "10 FOR I = 1 TO 3\n20 PRINT I\n", 1},
        {"two open loops keep theirs", "10 FOR I = 1 TO 3 : FOR J = 1 TO 3\n", 2},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ParseOutcome outcome = parse_source(c.source);
        ASSERT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.stack_depth, c.depth_left);
    }
}

// Broken constructs leave their code as far as it got; the parse goes on
// without checking the depth.
TEST(StackDepth, NotCheckedAfterASyntaxError) {
    const ParseOutcome outcome = parse_source("10 A = 1 +\n20 PRINT 2 3\n30 END\n");
    EXPECT_NE(outcome.errors, "");
    EXPECT_EQ(outcome.result, 0);
}

}  // namespace
}  // namespace quillet::test
