// The internal labels: conditional labels numbered by one run-wide counter,
// loop heads named by loop group and depth, and NEXT jumping to the head of
// the innermost open loop.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen_harness.h"

namespace quillet::test {
namespace {

// FOR var = start TO limit, as the parser emits it: the start value, its
// store, the limit (left on the stack), then the loop head.
void emit_for(CodeGenerator& g, std::string_view variable, std::int16_t start, std::int16_t limit) {
    emit_load_constant(g, start);
    emit_store_variable(g, variable);
    emit_load_constant(g, limit);
    emit_loop_top(g);
}

// The label lines of one piece of code, sorted by kind.
struct LabelsWritten {
    std::vector<std::string> loop_heads;   // ".Nxxxx" defined
    std::vector<std::string> loop_jumps;   // ".Nxxxx" jumped to
    std::vector<std::string> cond_labels;  // ".Cxxxx" defined
};

LabelsWritten labels_in(const std::string& code) {
    LabelsWritten found;
    for (const std::string& line : lines_of(code)) {
        if (line.rfind(".N", 0) == 0 && line.back() == ':') {
            found.loop_heads.push_back(line.substr(0, line.size() - 1));
        } else if (line.rfind(".C", 0) == 0 && line.back() == ':') {
            found.cond_labels.push_back(line.substr(0, line.size() - 1));
        } else if (line.rfind("\tljmp\t.N", 0) == 0) {
            found.loop_jumps.push_back(line.substr(6));
        }
    }
    return found;
}

using Strings = std::vector<std::string>;

// The six-line program of nested and sequential loops, line by line.
TEST(LoopLabels, WorkedExampleLineByLine) {
    struct Line {
        std::int16_t number;
        std::function<void(CodeGenerator&)> statement;
        Strings heads, jumps, cond_labels;
        std::int16_t group_after, depth_after;
        std::uint16_t counter_after;
    };
    const std::vector<Line> program = {
        {10, [](CodeGenerator& g) { emit_for(g, "I", 1, 3); }, {".N0000"}, {}, {}, 0, 1, 0},
        {20, [](CodeGenerator& g) { emit_for(g, "J", 1, 2); }, {".N0001"}, {}, {}, 0, 2, 0},
        {30, [](CodeGenerator& g) { emit_next(g, "J"); }, {}, {".N0001"}, {".C0000", ".C0001"}, 0, 1, 2},
        {40, [](CodeGenerator& g) { emit_next(g, "I"); }, {}, {".N0000"}, {".C0002", ".C0003"}, 1, 0, 4},
        {50, [](CodeGenerator& g) { emit_for(g, "K", 1, 4); }, {".N0100"}, {}, {}, 1, 1, 4},
        {60, [](CodeGenerator& g) { emit_next(g, "K"); }, {}, {".N0100"}, {".C0004", ".C0005"}, 2, 0, 6},
    };
    MemoryGenerator m;
    for (const Line& line : program) {
        SCOPED_TRACE(line.number);
        emit_line_label(m.gen, line.number);
        line.statement(m.gen);
        LabelsWritten written = labels_in(m.take());
        EXPECT_EQ(written.loop_heads, line.heads);
        EXPECT_EQ(written.loop_jumps, line.jumps);
        EXPECT_EQ(written.cond_labels, line.cond_labels);
        EXPECT_EQ(m.gen.loop_group, line.group_after);
        EXPECT_EQ(m.gen.loop_depth, line.depth_after);
        EXPECT_EQ(m.gen.cond_label_counter, line.counter_after);
    }

    // 70 IF (K > 3) THEN 10 takes the next conditional label.
    emit_line_label(m.gen, 70);
    emit_load_variable(m.gen, "K");
    emit_load_constant(m.gen, 3);
    emit_if_jump(m.gen, Relop::greater, "10");
    EXPECT_EQ(m.take(), crlf(".L70:\n"
                             "\tmov\tdptr,#K\n\tmovx\ta,@dptr\n\tpush\tacc\n"
                             "\tmov\ta,#3\n\tpush\tacc\n"
                             "\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tjz\t.C0006\n"
                             "\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n\tjnz\t.C0006\n"
                             "\tljmp\t.L10\n"
                             ".C0006:\n"));
}

// Lines 20 and 30 of that program in full, with line 10 opened before them.
// A FOR leaves its limit on the 8051 stack; its NEXT pops it and pushes it
// back only on the jump to the head, so after the loop the limit is gone.
TEST(LoopLabels, LimitStaysOnTheStackFromForToNext) {
    MemoryGenerator m;
    emit_for(m.gen, "I", 1, 3);
    EXPECT_EQ(m.gen.stack_depth, 1);
    emit_for(m.gen, "J", 1, 2);
    EXPECT_EQ(m.gen.stack_depth, 2);
    emit_next(m.gen, "J");
    EXPECT_EQ(m.gen.stack_depth, 1);
    emit_next(m.gen, "I");
    EXPECT_EQ(m.gen.stack_depth, 0);
}

TEST(LoopLabels, CodeOfAnInnerLoop) {
    MemoryGenerator m;
    emit_line_label(m.gen, 10);
    emit_for(m.gen, "I", 1, 3);
    m.take();
    emit_line_label(m.gen, 20);
    emit_for(m.gen, "J", 1, 2);
    emit_line_label(m.gen, 30);
    emit_next(m.gen, "J");
    EXPECT_EQ(m.take(), crlf(".L20:\n"
                             "\tmov\ta,#1\n"
                             "\tpush\tacc\n"
                             "\tpop\tacc\n"
                             "\tmov\tdptr,#J\n"
                             "\tmovx\t@dptr,a\n"
                             "\tmov\ta,#2\n"
                             "\tpush\tacc\n"
                             ".N0001:\n"
                             ".L30:\n"
                             "\tmov\tdptr,#J\n"
                             "\tmovx\ta,@dptr\n"
                             "\tinc\ta\n"
                             "\tmovx\t@dptr,a\n"
                             "\tpop\tb\n"
                             "\tclr\tc\n"
                             "\tdec\ta\n"
                             "\tsubb\ta,b\n"
                             "\tjnz\t.C0000\n"
                             "\tsjmp\t.C0001\n"
                             ".C0000:\n"
                             "\tpush\tb\n"
                             "\tljmp\t.N0001\n"
                             ".C0001:\n"));
}

// Sequences of FOR (F) and NEXT (N): the heads written in order, the jumps
// written in order.  Every head must be distinct within the run.
struct LoopShape {
    const char* name;
    const char* statements;
    Strings heads;
    Strings jumps;
};

const LoopShape loop_shapes[] = {
    {"sequential_outer_loops", "FFNNFN", {".N0000", ".N0001", ".N0100"}, {".N0001", ".N0000", ".N0100"}},
    {"deeper_nesting", "FFFNNN", {".N0000", ".N0001", ".N0002"}, {".N0002", ".N0001", ".N0000"}},
    // a second loop inside the same enclosing loop takes the serial form
    {"siblings", "FFNFNN", {".N0000", ".N0001", ".N00010000"}, {".N0001", ".N00010000", ".N0000"}},
    // the serial counter runs for the whole run, across outer loops
    {"siblings_in_two_outer_loops",
     "FFNFNN"
     "FFNFNFNN",
     {".N0000", ".N0001", ".N00010000", ".N0100", ".N0101", ".N01010001", ".N01010002"},
     {".N0001", ".N00010000", ".N0000", ".N0101", ".N01010001", ".N01010002", ".N0100"}},
    // a loop nested in a sibling is the first at its own depth
    {"nested_in_a_sibling",
     "FFNFFNNN",
     {".N0000", ".N0001", ".N00010000", ".N0002"},
     {".N0001", ".N0002", ".N00010000", ".N0000"}},
    {"next_without_for", "N", {}, {".Nffffffff"}},
    {"next_without_for_then_a_loop", "NFN", {".N0000"}, {".Nffffffff", ".N0000"}},
    {"next_without_for_between_loops", "FNNFN", {".N0000", ".N0100"}, {".N0000", ".Nffffffff", ".N0100"}},
};

class LoopShapeTest : public ::testing::TestWithParam<LoopShape> {};

TEST_P(LoopShapeTest, HeadsAndJumps) {
    const LoopShape& shape = GetParam();
    MemoryGenerator m;
    int nexts = 0;
    for (const char* s = shape.statements; *s != '\0'; ++s) {
        if (*s == 'F') {
            emit_for(m.gen, "I", 0, 9);
        } else {
            emit_next(m.gen, "I");
            ++nexts;
        }
    }
    LabelsWritten written = labels_in(m.text());
    EXPECT_EQ(written.loop_heads, shape.heads);
    EXPECT_EQ(written.loop_jumps, shape.jumps);
    EXPECT_EQ(std::set<std::string>(written.loop_heads.begin(), written.loop_heads.end()).size(),
              written.loop_heads.size());
    EXPECT_EQ(m.gen.cond_label_counter, 2 * nexts);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoopShapeTest, ::testing::ValuesIn(loop_shapes),
                         [](const ::testing::TestParamInfo<LoopShape>& info) { return info.param.name; });

// Heads are told apart by their text: "%02x%02x" of group 0x123 and depth 4
// reads as that of group 0x12 and depth 0x304, so the second loop takes the
// serial form; the widest plain head has eight digits.
TEST(LoopLabels, HeadsEqualAsTextAreOneHead) {
    struct Head {
        std::int16_t group;
        std::int16_t depth;
        const char* label;
    };
    const Head heads[] = {
        {0x123, 0x4, ".N12304:\n"},   {0x12, 0x304, ".N123040000:\n"},   {0x1, 0x23, ".N0123:\n"},
        {0x12, 0x3, ".N1203:\n"},     {0x1234, 0x5678, ".N12345678:\n"}, {0x1234, 0x5678, ".N123456780001:\n"},
        {-1, -1, ".Nffffffff:\n"},
    };
    MemoryGenerator m;
    for (const Head& head : heads) {
        m.gen.loop_group = head.group;
        m.gen.loop_depth = head.depth;
        emit_loop_top(m.gen);
        EXPECT_EQ(m.take(), crlf(head.label)) << head.label;
    }
}

// A NEXT with no open loop writes the code of any NEXT, jumps to a label no
// loop defines, uses two conditional labels and leaves the loop counters.
TEST(LoopLabels, NextWithoutForKeepsTheLoopCounters) {
    MemoryGenerator m;
    emit_for(m.gen, "I", 1, 2);
    emit_next(m.gen, "I");
    m.take();
    ASSERT_EQ(m.gen.loop_group, 1);
    ASSERT_EQ(m.gen.loop_depth, 0);
    emit_next(m.gen, "Q");
    EXPECT_EQ(m.take(), crlf("\tmov\tdptr,#Q\n"
                             "\tmovx\ta,@dptr\n"
                             "\tinc\ta\n"
                             "\tmovx\t@dptr,a\n"
                             "\tpop\tb\n"
                             "\tclr\tc\n"
                             "\tdec\ta\n"
                             "\tsubb\ta,b\n"
                             "\tjnz\t.C0002\n"
                             "\tsjmp\t.C0003\n"
                             ".C0002:\n"
                             "\tpush\tb\n"
                             "\tljmp\t.Nffffffff\n"
                             ".C0003:\n"));
    EXPECT_EQ(m.gen.cond_label_counter, 4);
    EXPECT_EQ(m.gen.loop_group, 1);
    EXPECT_EQ(m.gen.loop_depth, 0);
}

// loop_group takes a third digit once 256 outermost loops have closed.
TEST(LoopLabels, The257thOutermostLoop) {
    MemoryGenerator m;
    for (int loop = 1; loop <= 256; ++loop) {
        emit_loop_top(m.gen);
        emit_next(m.gen, "I");
    }
    std::vector<std::string> heads = labels_in(m.take()).loop_heads;
    ASSERT_EQ(heads.size(), 256u);
    EXPECT_EQ(heads.front(), ".N0000");
    EXPECT_EQ(heads[10], ".N0a00");
    EXPECT_EQ(heads.back(), ".Nff00");
    emit_loop_top(m.gen);
    EXPECT_EQ(m.take(), crlf(".N10000:\n"));
}

// Each IF takes one conditional label and each NEXT two.
TEST(CondLabels, TwoIfsAndANextLeaveTheCounterAtFour) {
    MemoryGenerator m;
    emit_if_jump(m.gen, Relop::equal, "10");
    emit_if_jump(m.gen, Relop::less, "20");
    emit_loop_top(m.gen);
    emit_next(m.gen, "I");
    EXPECT_EQ(labels_in(m.take()).cond_labels, (Strings{".C0000", ".C0001", ".C0002", ".C0003"}));
    EXPECT_EQ(m.gen.cond_label_counter, 4);
    emit_if_jump(m.gen, Relop::equal, "30");
    EXPECT_EQ(m.take(), crlf("\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tjnz\t.C0004\n"
                             "\tljmp\t.L30\n.C0004:\n"));
}

}  // namespace
}  // namespace quillet::test
