// The pairing rule as the generator runs it: templates classified when the
// compiler is compiled, and lines of foreign text as they are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pair_log.h"

namespace quillet {
namespace {

using pair_log_detail::classify_lines;

TEST(PairLog, TemplatesClassified) {
    // An operator: its first pop pairs with a push held before it, its push is held.
    constexpr LineMarkers add = classify_lines("\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n");
    EXPECT_TRUE(add.first_pops);
    EXPECT_EQ(add.first_length, 10u);  // "\tpop\tacc" and CR LF
    EXPECT_TRUE(add.holds_entered_free);
    EXPECT_TRUE(add.holds_after_partner);
    EXPECT_EQ(add.last_length, 11u);

    // A lone push line: held, unless it is itself the partner of a push before.
    constexpr LineMarkers push = classify_lines("\tpush\tacc\n");
    EXPECT_FALSE(push.first_pops);
    EXPECT_TRUE(push.holds_entered_free);
    EXPECT_FALSE(push.holds_after_partner);

    // Two pushes: entered free, the second is the first's partner and not held;
    // entered holding, the first is the partner and the second is held.
    constexpr LineMarkers two = classify_lines("\tpush\tacc\n\tpush\tacc\n");
    EXPECT_FALSE(two.holds_entered_free);
    EXPECT_TRUE(two.holds_after_partner);

    // The texts count anywhere in a line, a blank instead of the tab does not.
    constexpr LineMarkers anywhere = classify_lines("x; pop\tacc push\tacc\n");
    EXPECT_TRUE(anywhere.first_pops);
    EXPECT_TRUE(anywhere.holds_entered_free);
    constexpr LineMarkers blank = classify_lines("\tpop acc\n\tpush acc\n");
    EXPECT_FALSE(blank.first_pops);
    EXPECT_FALSE(blank.holds_entered_free);

    // Another register is neither.
    constexpr LineMarkers modulo = classify_lines("\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tb\n");
    EXPECT_FALSE(modulo.first_pops);
    EXPECT_FALSE(modulo.holds_entered_free);
    EXPECT_FALSE(modulo.holds_after_partner);
}

// Lines of foreign text, each with its CR LF, one after the other.
std::vector<PairLog::Stretch> stretches_of(const std::vector<std::string>& lines) {
    PairLog log;
    std::uint64_t at = 0;
    for (const std::string& line : lines) {
        log.foreign_line(line, line.size() + 2);
        at += line.size() + 2;
    }
    EXPECT_TRUE(log.describes(at));
    std::vector<PairLog::Stretch> found;
    PairLog::Reader reader(log);
    for (PairLog::Stretch s = reader.next(); s.begin != ~std::uint64_t{0}; s = reader.next()) {
        found.push_back(s);
    }
    return found;
}

TEST(PairLog, ForeignLinesFollowTheRule) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;
    };
    const std::vector<Case> cases = {
        {{"\tpush\tacc", "\tpop\tacc"}, {{0, 21}}},
        // push, push, pop: the second push is the partner, the pop stands alone
        {{"\tpush\tacc", "\tpush\tacc", "\tpop\tacc"}, {}},
        // push, plain, push, pop: the second pair counts
        {{"\tpush\tacc", "\tnop", "\tpush\tacc", "\tpop\tacc"}, {{17, 38}}},
        // a pop first, then two pairs in a row
        {{"\tpop\tacc", "\tpush\tacc", "\tpop\tacc", "\tpush\tacc", "\tpop\tacc"}, {{10, 31}, {31, 52}}},
        // a line holding both is held as a push, and is a pop as a partner
        {{"\tpush\tacc", "pop\tacc;push\tacc", "\tpop\tacc"}, {{0, 29}}},
        {{"pop\tacc;push\tacc", "\tpop\tacc"}, {{0, 28}}},
        // a push at the end stays
        {{"\tnop", "\tpush\tacc"}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<PairLog::Stretch> found = stretches_of(c.lines);
        ASSERT_EQ(found.size(), c.stretches.size()) << c.lines.size() << " lines";
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].begin, c.stretches[i].first);
            EXPECT_EQ(found[i].end, c.stretches[i].second);
        }
    }
}

// The log describes a file only when it was told of every byte of it, and
// not at all once given up.
TEST(PairLog, DescribesOnlyAFileOfTheBytesItWasToldOf) {
    PairLog log;
    log.foreign_line("\tpush\tacc", 11);
    log.plain_lines(6);
    EXPECT_TRUE(log.describes(17));
    EXPECT_FALSE(log.describes(18));  // a line went by unnoticed
    EXPECT_FALSE(log.describes(16));
    log.foreign_line(std::string("a\0b", 3), 5);
    EXPECT_FALSE(log.usable());
    EXPECT_FALSE(log.describes(22));
    PairLog::Reader reader(log);
    EXPECT_EQ(reader.next().begin, ~std::uint64_t{0});
}

}  // namespace
}  // namespace quillet
