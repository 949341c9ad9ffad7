// The fewest bytes a line of generated or hand-written assembly takes.
#include <gtest/gtest.h>

#include <string>

#include "code_size.h"

namespace quillet_test {
namespace {

struct SizeCase {
    const char* line;
    int bytes;
};

TEST(CodeSizeTest, EachLineCountsTheFewestBytesItCanTake) {
    const SizeCase cases[] = {
        {"\tlcall\tbasint\t; call any initialization code", 3},
        {".L10:", 0},
        {"\tmov\tdptr,#Total", 3},
        {"\tmov\ta,#1", 2},
        {"\tmov\ta,r3", 1},
        {"\tmov\t247,c", 2},
        {"\tmov\tP1,#5", 3},
        {"\tmovx\t@dptr,a", 1},
        {"\tpush\tacc", 0},  // the compiler's filter may drop a push with its pop
        {"\tpop\tb", 0},
        {"\tadd\ta,b", 2},
        {"\tsubb\ta,r0", 1},
        {"\tinc\ta", 1},
        {"\tinc\t30", 2},
        {"\tjnz\t.C0001", 2},
        {"\tsjmp\t.C0002", 2},
        {"\t.db\t72\t\t; H", 1},
        {"\t.db\t1,2,3", 3},
        {"\t.dw\t1,2", 4},
        {"\t.db\t\"text\"", 0},  // a quoted text: its length is not counted
        {"here:\tljmp\there", 3},
        {"\tNOP", 1},
        {"\tfrobnicate\ta", 0},
        {"; a comment\tlcall\tx", 0},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(quillet::check::CodeSize::line_bytes(c.line), c.bytes) << c.line;
    }
}

TEST(CodeSizeTest, CountsFromTheOriginAcrossPiecesOfText) {
    quillet::check::CodeSize size;
    size.take("\r\n\t.code\r\n\t.org\th'01");
    size.take("00\r\n\tlcall\tbas");
    size.take("int\r\n\tmov\tdptr,#X\r\n");
    EXPECT_TRUE(size.known());
    EXPECT_EQ(size.at_least(), 256 + 3 + 3);
    size.take("\t.org\th'0000\r\n");
    EXPECT_FALSE(size.known());
}

}  // namespace
}  // namespace quillet_test
