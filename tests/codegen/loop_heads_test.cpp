// The set of plain loop-head labels against the library's set: the same
// answer for every insertion, across the table's growth and for keys that
// collide in their slots.
#include "loop_heads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace quillet {
namespace {

TEST(LoopHeadKeys, AnswersAsAnOrderedSetDoes) {
    struct Case {
        const char* name;
        std::uint64_t key_range;  // keys drawn from 1 to this
        int insertions;
    };
    for (const Case& c : {Case{"few keys, many repeats", 40, 2000}, Case{"grows past many doublings", 300000, 200000},
                          Case{"half new, half repeated", 20000, 40000}}) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(7);
        std::uniform_int_distribution<std::uint64_t> draw(1, c.key_range);
        LoopHeadKeys keys;
        std::set<std::uint64_t> reference;
        for (int i = 0; i < c.insertions; ++i) {
            const std::uint64_t key = draw(random);
            ASSERT_EQ(keys.insert(key), reference.insert(key).second) << key;
        }
        EXPECT_EQ(keys.size(), reference.size());
    }
}

// Labels as packed texts: keys that differ in one high byte only, and the
// largest keys, are told apart.
TEST(LoopHeadKeys, PackedLabelTextsAreToldApart) {
    LoopHeadKeys keys;
    std::set<std::uint64_t> reference;
    for (std::uint64_t high = 1; high < 256; ++high) {
        for (std::uint64_t low : {0x30303030ULL, 0x66666666ULL}) {
            const std::uint64_t key = high << 56 | low;
            EXPECT_EQ(keys.insert(key), reference.insert(key).second);
            EXPECT_FALSE(keys.insert(key));
        }
    }
    EXPECT_TRUE(keys.insert(~std::uint64_t{0}));
    EXPECT_FALSE(keys.insert(~std::uint64_t{0}));
    EXPECT_EQ(keys.size(), reference.size() + 1);
}

}  // namespace
}  // namespace quillet
