// The variable list: one entry per name regardless of the letter case of a
// to z, the first spelling kept, most recent first.
#include "variable_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

class VariableTableTest : public ::testing::Test {
protected:
    VariableTable table_;

    void add_all(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            table_.add_variable(name);
        }
    }
};

struct AddCase {
    const char* what;
    std::vector<std::string> added;
    std::vector<std::string> listed;
};

TEST(VariableTable, NamesAreKeptOnceMostRecentFirst) {
    const std::vector<AddCase> cases = {
        {"reverse order of first use", {"P", "Q", "R"}, {"R", "Q", "P"}},
        {"first spelling kept", {"Cnt", "CNT", "cnt", "X", "cNT"}, {"X", "Cnt"}},
        {"repeats do not move a name", {"X", "Y", "X", "Z", "x"}, {"Z", "Y", "X"}},
        {"digits differ", {"A1", "A2", "a1"}, {"A2", "A1"}},
        {"a prefix is another name", {"AB", "A", "ABC", "a"}, {"ABC", "A", "AB"}},
        // Only a to z fold: the bytes a case bit apart elsewhere stay distinct.
        {"@ and `", {"A@", "A`"}, {"A`", "A@"}},
        {"[ and {", {"Q[", "q{"}, {"q{", "Q["}},
        {"high bytes", {"N\xe4", "N\xc4", "n\xe4"}, {"N\xc4", "N\xe4"}},
        // The folded first eight characters decide for short names; the
        // rest is compared for longer ones.
        {"eight and nine", {"ABCDEFGH", "abcdefghI", "abcdefgh", "ABCDEFGHi", "ABCDEFGHJ"},
         {"ABCDEFGHJ", "abcdefghI", "ABCDEFGH"}},
        {"a zero is no padding", {"A", std::string("A\0", 2), "a"}, {std::string("A\0", 2), "A"}},
        {"the empty name", {"", "X", ""}, {"X", ""}},
    };
    for (const AddCase& c : cases) {
        VariableTable table;
        for (const std::string& name : c.added) {
            table.add_variable(name);
        }
        EXPECT_EQ(table.variable_list(), c.listed) << c.what;
        EXPECT_EQ(table.size(), c.listed.size()) << c.what;
    }
}

TEST_F(VariableTableTest, ManyNamesStayDistinctAndOrdered) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        std::string name = "V";
        name += std::to_string(i);
        names.push_back(name);
    }
    add_all(names);
    // Every name again, in lower case and in another order.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::string lower = "v";
        lower += it->substr(1);
        table_.add_variable(lower);
    }
    EXPECT_EQ(table_.size(), names.size());
    EXPECT_EQ(table_.variable_list(), std::vector<std::string>(names.rbegin(), names.rend()));
}

// Names of every length up to past the arena's 64 KB chunks, some longer
// than a chunk: each kept whole and found again in the other letter case.
TEST_F(VariableTableTest, LongNamesAcrossTheArenaChunks) {
    std::vector<std::string> names;
    for (std::size_t length : {1, 700, 65535, 65536, 65537, 3, 140000, 2, 65536, 5}) {
        std::string name(length, 'k');
        name += std::to_string(names.size());
        names.push_back(name);
    }
    for (int i = 0; names.size() < 400; ++i) {
        names.push_back(std::string(static_cast<std::size_t>(i * 37 % 1500 + 1), 'm') + std::to_string(i));
    }
    add_all(names);
    for (const std::string& name : names) {
        std::string upper = name;
        for (char& c : upper) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        table_.add_variable(upper);
    }
    ASSERT_EQ(table_.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(table_.name(i), names[i]) << i;
    }
    EXPECT_EQ(table_.variable_list(), std::vector<std::string>(names.rbegin(), names.rend()));
}

// An empty name where the arena's chunk is full, after a name of several
// chunks, or exactly used up: it stays empty and the names behind it whole.
TEST(VariableTable, EmptyNamesWhereTheArenaIsFull) {
    for (std::size_t length : {std::size_t{140000}, std::size_t{65536}, std::size_t{65535}}) {
        VariableTable table;
        const std::string long_name(length, 'L');
        table.add_variable(long_name);
        table.add_variable("");
        table.add_variable("Q");
        table.add_variable("");
        ASSERT_EQ(table.size(), 3u) << length;
        EXPECT_EQ(table.name(0), long_name) << length;
        EXPECT_EQ(table.name(1), "") << length;
        EXPECT_EQ(table.name(2), "Q") << length;
    }
}

// The scanner's names (letters and digits) enter by a shorter way: a name
// entered either way is the same name, in any letter case, for the other.
TEST(VariableTable, ScannedNamesMeetTheOthers) {
    const std::string name_chars = "AZaz09bYqQ5mM";
    std::mt19937 random(77);
    VariableTable table;
    std::vector<std::string> first_spellings;  // in order of first entry
    std::vector<std::string> folded_seen;
    for (int i = 0; i < 4000; ++i) {
        std::string name;
        const std::size_t length = 1 + random() % 12;
        for (std::size_t k = 0; k < length; ++k) {
            name += name_chars[random() % 4 == 0 ? random() % name_chars.size() : random() % 4];
        }
        std::string folded = name;
        for (char& c : folded) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        if (std::find(folded_seen.begin(), folded_seen.end(), folded) == folded_seen.end()) {
            folded_seen.push_back(folded);
            first_spellings.push_back(name);
        }
        if (i % 3 == 0) {
            table.add_scanned_variable(name);
        } else if (i % 3 == 1) {
            // In place, with bytes of any value behind the name: letters
            // that would lengthen it, high bytes, zeros.
            char text[12 + 7];
            for (char& c : text) {
                c = "Zz0\x80\xff\0 "[random() % 7];
            }
            name.copy(text, name.size());
            table.add_scanned_variable_in_place(std::string_view(text, name.size()));
        } else {
            table.add_variable(name);
        }
    }
    ASSERT_EQ(table.size(), first_spellings.size());
    for (std::size_t i = 0; i < first_spellings.size(); ++i) {
        EXPECT_EQ(table.name(i), first_spellings[i]) << i;
    }
}

TEST_F(VariableTableTest, ClearEmptiesTheTable) {
    add_all({"P", "Q", "R", "q"});
    table_.clear();
    EXPECT_EQ(table_.size(), 0u);
    EXPECT_TRUE(table_.variable_list().empty());
    // the table takes names again after being emptied
    table_.add_variable("q");
    EXPECT_EQ(table_.variable_list(), std::vector<std::string>{"q"});
}

}  // namespace
}  // namespace quillet
