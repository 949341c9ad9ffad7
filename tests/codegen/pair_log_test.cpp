// The pairing rule as the generator runs it: templates classified when the
// compiler is compiled, and lines of foreign text as they are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pair_log.h"

namespace quillet {
namespace {

using pair_log_detail::classify_lines;

struct TemplateCase {
    const char* what;
    LineMarkers markers;  // as classified when the test was compiled
    LineMarkers expected;
};

// {first_pops, first_length, holds_entered_free, holds_after_partner, last_length};
// lengths in the file, CR LF counted as two bytes.
constexpr TemplateCase template_cases[] = {
    // an operator: its first pop pairs with a push held before it, its push is held
    {"add", classify_lines("\tpop\tacc\n\tpop\tb\n\tadd\ta,b\n\tpush\tacc\n"), {true, 10, true, true, 11}},
    // a lone push: held, unless it is itself the partner of a push before
    {"push", classify_lines("\tpush\tacc\n"), {false, 11, true, false, 11}},
    // two pushes: entered free, the second is the first's partner and not
    // held; entered holding, the first is the partner and the second is held
    {"two pushes", classify_lines("\tpush\tacc\n\tpush\tacc\n"), {false, 11, false, true, 11}},
    // the texts count anywhere in a line
    {"anywhere", classify_lines("x; pop\tacc push\tacc\n"), {true, 21, true, false, 21}},
    // a blank instead of the tab does not count
    {"blank", classify_lines("\tpop acc\n\tpush acc\n"), {false, 10, false, false, 11}},
    // another register is neither
    {"modulo", classify_lines("\tpop\tb\n\tpop\tacc\n\tdiv\tab\n\tpush\tb\n"), {false, 8, false, false, 9}},
};

TEST(PairLog, TemplatesClassified) {
    for (const TemplateCase& c : template_cases) {
        EXPECT_EQ(c.markers.first_pops, c.expected.first_pops) << c.what;
        EXPECT_EQ(c.markers.first_length, c.expected.first_length) << c.what;
        EXPECT_EQ(c.markers.holds_entered_free, c.expected.holds_entered_free) << c.what;
        EXPECT_EQ(c.markers.holds_after_partner, c.expected.holds_after_partner) << c.what;
        EXPECT_EQ(c.markers.last_length, c.expected.last_length) << c.what;
    }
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

// Pairs far apart (a long TITLE between them) keep their places exactly.
TEST(PairLog, PairsMegabytesApart) {
    PairLog log;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    std::uint64_t at = 0;
    for (std::uint64_t gap : {0ULL, 1ULL, 4194303ULL, 4194304ULL, 4194305ULL, 9000000ULL, 12582912ULL, 7ULL}) {
        log.plain_lines(gap);
        at += gap;
        log.foreign_line("\tpush\tacc", 11);
        log.foreign_line("\tpop\tacc", 10);
        expected.emplace_back(at, at + 21);
        at += 21;
    }
    ASSERT_TRUE(log.describes(at));
    PairLog::Reader reader(log);
    for (const auto& [begin, end] : expected) {
        const PairLog::Stretch s = reader.next();
        EXPECT_EQ(s.begin, begin);
        EXPECT_EQ(s.end, end);
    }
    EXPECT_EQ(reader.next().begin, ~std::uint64_t{0});
}

// The log holds at most a megabyte: a program with more pairs than that is
// left to the filter's search.
TEST(PairLog, GivenUpPastItsSize) {
    PairLog log;
    std::uint64_t at = 0;
    for (int pair = 0; pair < 262144; ++pair) {
        log.foreign_line("\tpush\tacc", 11);
        log.foreign_line("\tpop\tacc", 10);
        at += 21;
    }
    EXPECT_TRUE(log.describes(at));
    log.foreign_line("\tpush\tacc", 11);
    log.foreign_line("\tpop\tacc", 10);
    EXPECT_FALSE(log.usable());
}

}  // namespace
}  // namespace quillet
