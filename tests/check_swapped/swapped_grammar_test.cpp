// The checker built on a grammar with the goto_line and gosub_line rows swapped finds
// exactly what it finds on the real grammar.
#include <gtest/gtest.h>

#include <string>

#include "check_harness.h"
#include "grammar.h"

namespace quillet_test {
namespace {

// The rows really are swapped in this build.
static_assert(quillet::rule_number("gosub_line") + 1 == quillet::rule_number("goto_line"));

struct Case {
    const char* name;
    const char* program;
    const char* messages;
};

class SwappedGrammarTest : public ScratchDirTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SwappedGrammarTest, TheCheckerFindsWhatItFindsOnTheRealGrammar) {
    write_bytes("P.BAS", GetParam().program);
    const CheckResult result = run_check({"P.BAS"});
    EXPECT_EQ(result.err, GetParam().messages);
}

const Case cases[] = {
    // A GOSUB inside a loop returns into it: nothing to say.
    {"gosub_in_a_loop", "10 FOR I = 1 TO 3\n20 GOSUB 100\n30 NEXT I\n40 GOTO 40\n100 RETURN\n", ""},
    {"goto_out_of_a_loop", "10 FOR I = 1 TO 3\n20 GOTO 40\n30 NEXT I\n40 GOTO 40\n",
     "P.BAS:2: warning: line 20: GOTO 40 leaves the FOR I loop of line 10: its limit byte stays on the stack, and "
     "each such jump leaves more, until the stack overflows; leave a loop through its NEXT\n"},
    {"missing_targets", "10 GOTO 50\n20 GOSUB 60\n",
     "P.BAS:1: error: line 10: GOTO 50: there is no line 50\n"
     "P.BAS:2: error: line 20: GOSUB 60: there is no line 60\n"},
    {"subroutine_fallen_into", "10 GOSUB 30\n20 X = 1\n30 RETURN\n",
     "P.BAS:3: warning: line 30: line 30 is called by GOSUB (line 10) but is also reached from the line before it: "
     "its RETURN then finds no GOSUB to return to; end the code before it with a GOTO\n"},
};

INSTANTIATE_TEST_SUITE_P(Swapped, SwappedGrammarTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet_test
