// The variable list: one entry per name regardless of the letter case of a
// to z, the first spelling kept, most recent first; and the data segment
// written from it.
#include "variable_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scratch_files.h"
#include "console.h"

namespace quillet {
namespace {

using quillet_test::crlf;

class VariableTableTest : public ::testing::Test {
protected:
    quillet_test::CapturedStream out_;
    quillet_test::CapturedStream err_;
    Console console_{out_.get(), err_.get()};
    VariableTable table_{console_};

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
    };
    for (const AddCase& c : cases) {
        quillet_test::CapturedStream out;
        quillet_test::CapturedStream err;
        Console console(out.get(), err.get());
        VariableTable table(console);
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

TEST_F(VariableTableTest, DataSegmentListsTheNamesAndEmptiesTheTable) {
    add_all({"P", "Q", "R", "q"});
    TextWriter asm_stream;
    table_.write_data_segment(asm_stream, 0);
    EXPECT_EQ(asm_stream.contents(), crlf("\n; Start of Basic tokens"
                                          "\n\t.segment\t.memory"
                                          "\n\t.memory"
                                          "\n\t.org\th'0000\n"
                                          "\nR:\t.rs\t1"
                                          "\nQ:\t.rs\t1"
                                          "\nP:\t.rs\t1"));
    EXPECT_EQ(table_.size(), 0u);
    EXPECT_TRUE(table_.variable_list().empty());
    EXPECT_EQ(err_.text(), "");
}

struct OriginCase {
    std::int32_t origin;
    const char* printed;
};

TEST_F(VariableTableTest, DataSegmentWithoutVariablesAndItsOrigin) {
    const std::vector<OriginCase> cases = {
        {0, "0000"},
        {32768, "8000"},
        {31, "001f"},
        {0xABCDE, "abcde"},
        {-1, "ffffffff"},
        {-32768, "ffff8000"},
    };
    for (const OriginCase& c : cases) {
        TextWriter asm_stream;
        table_.write_data_segment(asm_stream, c.origin);
        EXPECT_EQ(asm_stream.contents(),
                  crlf(std::string("\n; Start of Basic tokens\n\t.segment\t.memory\n\t.memory\n\t.org\th'") + c.printed +
                       "\n"))
            << c.origin;
    }
}

}  // namespace
}  // namespace quillet
