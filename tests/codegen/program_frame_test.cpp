// The head of every generated program: the comment naming the source, the
// code segment at the code origin, the entry label and the call of basint.
#include <string>

#include <gtest/gtest.h>

#include "codegen_harness.h"

namespace quillet::test {
namespace {

std::string header_with_origin(const std::string& base_name, const std::string& origin_digits) {
    return "\n"
           "; Compiled basic program: " +
           base_name +
           "\n"
           "\n"
           "\t.code\n"
           "\t.org\th'" +
           origin_digits +
           "\n"
           "\n"
           "start:\n"
           "\n"
           "\tlcall\tbasint\t; call any initialization code\n";
}

TEST(ProgramHeader, NineLinesForDemo) {
    MemoryGenerator m("DEMO", 0);
    emit_program_header(m.gen);
    EXPECT_EQ(m.text(), "\r\n"
                        "; Compiled basic program: DEMO\r\n"
                        "\r\n"
                        "\t.code\r\n"
                        "\t.org\th'0000\r\n"
                        "\r\n"
                        "start:\r\n"
                        "\r\n"
                        "\tlcall\tbasint\t; call any initialization code\r\n");
}

struct OriginCase {
    const char* name;
    std::int32_t origin;
    const char* digits;
};

const OriginCase origin_cases[] = {
    {"default", 0, "0000"},
    {"four_digits", 0x2000, "2000"},
    {"lower_case_and_padded", 0x00af, "00af"},
    {"above_ffff_prints_all_digits", 0x12345, "12345"},
    // a negative origin shows as its 32-bit two's complement
    {"negative", -16, "fffffff0"},
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, PrintedInTheOrgLine) {
    MemoryGenerator m("DEMO", GetParam().origin);
    emit_program_header(m.gen);
    EXPECT_EQ(m.text(), crlf(header_with_origin("DEMO", GetParam().digits)));
}

INSTANTIATE_TEST_SUITE_P(Origins, OriginTest, ::testing::ValuesIn(origin_cases),
                         [](const ::testing::TestParamInfo<OriginCase>& info) { return info.param.name; });

// Written again whenever it is called, with no state of its own.
TEST(ProgramHeader, RepeatsUnchanged) {
    MemoryGenerator m("PROG", 0x8000);
    emit_program_header(m.gen);
    emit_line_label(m.gen, 0);
    emit_program_header(m.gen);
    const std::string header = header_with_origin("PROG", "8000");
    EXPECT_EQ(m.text(), crlf(header + ".L0:\n" + header));
}

}  // namespace
}  // namespace quillet::test
