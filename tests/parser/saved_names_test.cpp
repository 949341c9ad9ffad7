// The names the parser keeps across token reads: an assignment's or a loop's
// target, and the routine names of nested calls.  Short names are copied in
// place and long ones go to a string; every length either side of the
// boundary comes back whole, and the calls of a statement keep their own.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse_harness.h"
#include "saved_names.h"

namespace quillet::test {
namespace {

// `length` bytes that differ from place to place, zero and high bytes among
// them, so that a byte copied to the wrong place or dropped shows.
std::string name_of_length(std::size_t length, unsigned seed) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) {
        name.push_back(static_cast<char>((i * 37 + seed * 11) % 256));
    }
    return name;
}

TEST(KeptName, GivesBackEveryLengthAfterLongerAndShorterOnes) {
    KeptName kept;
    EXPECT_EQ(kept.view(), "");
    // Each length kept after a long name and after a short one: the object
    // switches between its own bytes and the string both ways.
    for (std::size_t length = 0; length <= KeptName::room + 40; ++length) {
        for (const std::size_t before : {std::size_t{0}, std::size_t{3}, KeptName::room + 1, std::size_t{300}}) {
            kept.keep(name_of_length(before, 7));
            const std::string name = name_of_length(length, static_cast<unsigned>(length));
            kept.keep(name);
            EXPECT_EQ(kept.view(), name) << "length " << length << " after " << before;
        }
    }
}

TEST(NameStack, KeepsEachNameUntilDroppedWithThoseAbove) {
    NameStack names;
    std::vector<std::string> expected;
    const std::size_t lengths[] = {1, 0, 33, 5, 16, 17, 300, 2};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        const std::string name = name_of_length(lengths[i], static_cast<unsigned>(i));
        EXPECT_EQ(names.push(name), static_cast<std::int32_t>(i));
        expected.push_back(name);
    }
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t slot = 0; slot < expected.size(); ++slot) {
        EXPECT_EQ(names.at(static_cast<std::int32_t>(slot)), expected[slot]) << "slot " << slot;
    }

    // Dropping from slot 3 leaves the three below as they were; names pushed
    // after it take its slots again.
    names.drop_from(3);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.push("XY"), 3);
    EXPECT_EQ(names.at(0), expected[0]);
    EXPECT_EQ(names.at(1), expected[1]);
    EXPECT_EQ(names.at(2), expected[2]);
    EXPECT_EQ(names.at(3), "XY");

    names.drop_from(0);
    EXPECT_EQ(names.size(), 0u);
    EXPECT_EQ(names.push("Z"), 0);
    EXPECT_EQ(names.at(0), "Z");
}

// A name of letters only, `length` long, starting with `first`.
std::string letters(std::size_t length, char first) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) {
        name.push_back(static_cast<char>('A' + (first - 'A' + i) % 26));
    }
    return name;
}

TEST(SavedNamesInParse, TargetsOfEveryLengthAroundTheRoomAreStoredWhole) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{16}, KeptName::room - 1, KeptName::room,
                                     KeptName::room + 1, std::size_t{200}}) {
        // The target is kept over the expression's tokens, a long name among them.
        const std::string target = letters(length, 'T');
        const std::string operand = letters(250, 'B');
        const std::string source = "10 " + target + " = " + operand + " + 1\n20 FOR " + target + " = 1 TO 2\n";
        const ParseOutcome outcome = parse_source(source);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.code, expected_code([&](CodeGenerator& g) {
                      emit_line_label(g, 10);
                      emit_load_variable(g, operand);
                      emit_load_constant(g, 1);
                      emit_add(g);
                      emit_store_variable(g, target);
                      emit_line_label(g, 20);
                      emit_load_constant(g, 1);
                      emit_store_variable(g, target);
                      emit_load_constant(g, 2);
                      emit_loop_top(g);
                  }))
            << "length " << length;
    }
}

TEST(SavedNamesInParse, NestedCallsOfLongAndShortNamesEachCallTheirOwn) {
    const std::string outer = letters(40, 'O');
    const std::string inner = letters(3, 'I');
    const std::string deepest = letters(70, 'D');
    // The outer call's name is kept under two more; after the inner ones are
    // done a call of its own length takes the freed place.
    const std::string source = "10 " + outer + "[" + inner + "[" + deepest + "[]] + " + deepest + "[1]]\n";
    const ParseOutcome outcome = parse_source(source);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.code, expected_code([&](CodeGenerator& g) {
                  emit_line_label(g, 10);
                  emit_routine_call(g, deepest, 0, 1);
                  emit_routine_call(g, inner, 1, 1);
                  emit_load_constant(g, 1);
                  emit_routine_call(g, deepest, 1, 1);
                  emit_add(g);
                  emit_routine_call(g, outer, 1, 0);
              }));
}

}  // namespace
}  // namespace quillet::test
