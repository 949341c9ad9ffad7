// Source text to tokens: codes, texts, number values and the names that the
// scanner enters in the variable table, case by case.
#include <string>
#include <vector>

#include "scanner_harness.h"

namespace quillet::scanner_test {
namespace {

struct Token {
    TokenCode code;
    std::string text;
    std::int16_t value = 0;  // checked for NUMBER only
};

Token num(std::string text, std::int16_t value) { return {NUMBER, std::move(text), value}; }
Token var(std::string text) { return {VARIABLE, std::move(text)}; }
Token sfr(std::string text) { return {SFR, std::move(text)}; }
Token chr(char c) { return {static_cast<TokenCode>(c), std::string(1, c)}; }

struct Case {
    std::string source;
    std::vector<Token> tokens;
    // Names in the order they first entered the variable table.
    std::vector<std::string> names;
};

std::string all_registers_source() {
    return "acc PSW Sp dpl DPH p0 P1 p2 P3 ip IE tmod TCON t2con TH0 tl0 TH1 tl1 th2 TL2 rcap2h RCAP2L scon "
           "SBUF pcon b";
}

std::vector<Token> all_registers_tokens() {
    std::vector<Token> tokens;
    for (const char* name : {"acc", "PSW", "Sp", "dpl", "DPH", "p0", "P1", "p2", "P3", "ip", "IE", "tmod", "TCON",
                             "t2con", "TH0", "tl0", "TH1", "tl1", "th2", "TL2", "rcap2h", "RCAP2L", "scon", "SBUF",
                             "pcon", "b"}) {
        tokens.push_back(sfr(name));
    }
    return tokens;
}

const std::vector<Case>& lexical_cases() {
    static const std::vector<Case> cases = {
        // Keywords, either case, and numbers ending at their first non-digit.
        {"FOR I=1TO 10", {{FOR, "FOR"}, var("I"), {EQ, "="}, num("1", 1), {TO, "TO"}, num("10", 10)}, {"I"}},
        {"for i = 1 to 10", {{FOR, "for"}, var("i"), {EQ, "="}, num("1", 1), {TO, "to"}, num("10", 10)}, {"i"}},
        {"For fOR", {{FOR, "For"}, {FOR, "fOR"}}, {}},
        {"next If THEN gosub Return READ print Title rem MOD and Or xor End asm goto",
         {{NEXT, "next"},
          {IF, "If"},
          {THEN, "THEN"},
          {GOSUB, "gosub"},
          {RETURN, "Return"},
          {READ, "READ"},
          {PRINT, "print"},
          {TITLE, "Title"},
          {REM, "rem"},
          {MOD, "MOD"},
          {AND, "and"},
          {OR, "Or"},
          {XOR, "xor"},
          {END, "End"},
          {ASM, "asm"},
          {GOTO, "goto"}},
         {}},
        {all_registers_source(), all_registers_tokens(), {}},
        // A longer word that begins with a keyword or register is a name.
        {"TOP", {var("TOP")}, {"TOP"}},
        {"REMARK", {var("REMARK")}, {"REMARK"}},
        {"REM:", {{REM, "REM"}, chr(':')}, {}},
        {"ENDX", {var("ENDX")}, {"ENDX"}},
        {"GOTO10", {var("GOTO10")}, {"GOTO10"}},
        {"GOTO 10", {{GOTO, "GOTO"}, num("10", 10)}, {}},
        {"B2 P4 TH3 RCAP2 DPTR T2", {var("B2"), var("P4"), var("TH3"), var("RCAP2"), var("DPTR"), var("T2")},
         {"B2", "P4", "TH3", "RCAP2", "DPTR", "T2"}},
        {"b", {sfr("b")}, {}},
        // MEM[ against a routine name and a plain name.
        {"MEM", {var("MEM")}, {"MEM"}},
        {"mem[", {{MEMREF, "mem["}}, {}},
        {"Mem[1:2]", {{MEMREF, "Mem["}, num("1", 1), chr(':'), num("2", 2), chr(']')}, {}},
        {"MEMO[", {{ROUTINE, "MEMO["}}, {}},
        {"MEM [", {var("MEM"), chr('[')}, {"MEM"}},
        // A name directly followed by '[' is a routine, keyword or register or not.
        {"B[", {{ROUTINE, "B["}}, {}},
        {"PRINT[", {{ROUTINE, "PRINT["}}, {}},
        {"ACC[]", {{ROUTINE, "ACC["}, chr(']')}, {}},
        {"delay1[x]", {{ROUTINE, "delay1["}, var("x"), chr(']')}, {"x"}},
        {"B [", {sfr("B"), chr('[')}, {}},
        {"A1 [", {var("A1"), chr('[')}, {"A1"}},
        {"12[", {num("12", 12), chr('[')}, {}},
        // Numbers against names.
        {"1A", {num("1", 1), var("A")}, {"A"}},
        {"10PRINT", {num("10", 10), {PRINT, "PRINT"}}, {}},
        {"0x1F", {num("0", 0), var("x1F")}, {"x1F"}},
        {"-5", {chr('-'), num("5", 5)}, {}},
        {"007", {num("007", 7)}, {}},
        {"65535", {num("65535", -1)}, {}},
        {"65536", {num("65536", 0)}, {}},
        {"32768", {num("32768", -32768)}, {}},
        {"32767", {num("32767", 32767)}, {}},
        {"100000", {num("100000", -31072)}, {}},  // 100000 - 65536 = 34464
        {"18446744073709551617", {num("18446744073709551617", 1)}, {}},  // 2^64 + 1
        // The value stays with the last number while other tokens pass.
        {"5 A ; 6", {num("5", 5), var("A"), chr(';'), num("6", 6)}, {"A"}},
        // No two-character operators.
        {"<>", {{LT, "<"}, {GT, ">"}}, {}},
        {">=", {{GT, ">"}, {EQ, "="}}, {}},
        {"(,)", {{LPAREN, "("}, {COMMA, ","}, {RPAREN, ")"}}, {}},
        {"a_b", {var("a"), chr('_'), sfr("b")}, {"a"}},
        {"A;B:C", {var("A"), chr(';'), sfr("B"), chr(':'), var("C")}, {"A", "C"}},
        {"+*/\"#'", {chr('+'), chr('*'), chr('/'), chr('"'), chr('#'), chr('\'')}, {}},
        // Only blank, tab and newline are white space.
        {"A\fB\vC\x01", {var("A"), chr('\f'), sfr("B"), chr('\v'), var("C"), chr('\x01')}, {"A", "C"}},
        {" \t\n  \n\t", {}, {}},
        {"", {}, {}},
        // Bytes outside the character set are tokens of their own.
        {std::string("AB\0CD", 5), {var("AB"), {STRAY_BYTE, std::string(1, '\0')}, var("CD")}, {"AB", "CD"}},
        {"X\xc8Y", {var("X"), {STRAY_BYTE, "\xc8"}, var("Y")}, {"X", "Y"}},
        {std::string("7\0\xff\x80", 4),
         {num("7", 7), {STRAY_BYTE, std::string(1, '\0')}, {STRAY_BYTE, "\xff"}, {STRAY_BYTE, "\x80"}},
         {}},
        // Each name token reaches the table; letter case is ignored there.
        {"10 X = Y", {num("10", 10), var("X"), {EQ, "="}, var("Y")}, {"X", "Y"}},
        {"Cnt CNT cnt A1 A2", {var("Cnt"), var("CNT"), var("cnt"), var("A1"), var("A2")}, {"Cnt", "A1", "A2"}},
    };
    return cases;
}

// Line ends and Ctrl-Z as the text-mode reading delivers them.
const std::vector<Case>& text_mode_cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> list = {
            {"10 A=1\r\n20 B=2\r\n",
             {num("10", 10), var("A"), {EQ, "="}, num("1", 1), num("20", 20), sfr("B"), {EQ, "="}, num("2", 2)},
             {"A"}},
            {"10 A=1\r20 B=2", {num("10", 10), var("A"), {EQ, "="}, num("120", 120), sfr("B"), {EQ, "="}, num("2", 2)},
             {"A"}},
            {"\r\r\r", {}, {}},
            {"10 END", {num("10", 10), {END, "END"}}, {}},
            {"A\x1a" "C\n", {var("A")}, {"A"}},
            {"AB\x1a" "CD", {var("AB")}, {"AB"}},
            {"\x1a" "A", {}, {}},
        };
        // A Ctrl-Z in the second block of the source.
        Case late{std::string(600, ';') + "Q\x1a" "Z", {}, {"Q"}};
        late.tokens.assign(600, chr(';'));
        late.tokens.push_back(var("Q"));
        list.push_back(late);
        // The last token crosses a block boundary and ends the source.
        const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        Case crossing{std::string(500, ';') + alphabet, {}, {alphabet}};
        crossing.tokens.assign(500, chr(';'));
        crossing.tokens.push_back(var(alphabet));
        list.push_back(crossing);
        return list;
    }();
    return cases;
}

void check_tokens(const Case& c) {
    SCOPED_TRACE("source \"" + printable(c.source) + "\"");
    ScannerRun run(c.source);
    Scanner& s = run.scanner();
    std::int16_t last_number = 0;
    for (std::size_t i = 0; i < c.tokens.size(); ++i) {
        SCOPED_TRACE("token " + std::to_string(i));
        const Token& expected = c.tokens[i];
        ASSERT_EQ(run.next(), expected.code);
        EXPECT_EQ(run.text(), expected.text);
        // The text lies in the buffer, terminated in place.
        EXPECT_EQ(s.token_text(), s.input_buffer + s.token_start());
        EXPECT_EQ(s.input_buffer[s.token_start() + run.text().size()], '\0');
        if (expected.code == NUMBER) {
            last_number = expected.value;
        }
        EXPECT_EQ(s.token_value, last_number);
    }
    for (int again = 0; again < 3; ++again) {
        ASSERT_EQ(run.next(), END_OF_INPUT);
        EXPECT_STREQ(s.token_text(), "");
        EXPECT_EQ(s.token_value, last_number);
    }
    EXPECT_EQ(run.names_in_entry_order(), c.names);
    EXPECT_EQ(run.error_text(), "");
}

TEST(TokenTable, LexicalRulesAndTieBreaks) {
    for (const Case& c : lexical_cases()) {
        check_tokens(c);
    }
}

TEST(TokenTable, TextModeLineEndsAndEndMark) {
    for (const Case& c : text_mode_cases()) {
        check_tokens(c);
    }
}

// The value of a NUMBER's digits, as anything that reads a program's line
// numbers must take them: modulo 65536, as a signed word.
TEST(NumberValue, DecimalModulo65536AsASignedWord) {
    const std::vector<std::pair<std::string, std::int16_t>> cases = {
        {"0", 0},          {"007", 7},          {"10", 10},      {"32767", 32767},
        {"32768", -32768}, {"65535", -1},       {"65536", 0},    {"65546", 10},
        {"100000", -31072}, {"000000000000000000000000000000000010", 10},
        {"18446744073709551626", 10},  // 2^64 + 10, and 2^64 is a multiple of 65536
    };
    for (const auto& [digits, value] : cases) {
        EXPECT_EQ(number_value(digits), value) << digits;
    }
}

}  // namespace
}  // namespace quillet::scanner_test
