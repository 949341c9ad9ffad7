// The scanner's token loop, with its buffer, its refills, the lone blank it
// passes over without the automaton and the runs of names, numbers and white
// space it takes without stepping, against the automaton alone run over
// the whole text in memory: the same tokens, texts, values and names,
// wherever the blanks and awkward bytes lie relative to the 512-character
// reads and the buffer's end.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scanner_harness.h"
#include "token_automaton.h"

namespace quillet::scanner_test {
namespace {

struct Token {
    TokenCode code;
    std::string text;
    std::int16_t value;  // for a NUMBER
    std::size_t end;     // offset of the byte that ended the match
};

// The text as the scanner's reads give it (line ends and the end mark
// as the reader treats them).
std::string text_as_read(const std::string& source) {
    TextReader reader(source);
    std::string text;
    char block[Scanner::block_size];
    while (const int got = reader.read_block(block, Scanner::block_size)) {
        text.append(block, static_cast<std::size_t>(got));
    }
    return text;
}

// The longest match from each position, stepping the automaton's states one
// byte at a time, with no buffer and no shortcut for blanks.
std::vector<Token> automaton_tokens(const std::string& source) {
    const TokenAutomatonTables& automaton = token_automaton_tables;
    const std::string text = text_as_read(source);
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        std::int16_t state = automaton.start;
        std::size_t end = at;
        for (; end < text.size(); ++end) {
            const std::int16_t next = automaton.step(state, static_cast<unsigned char>(text[end]));
            if (next == TokenAutomatonTables::dead) {
                break;
            }
            state = next;
        }
        if (end == at) {
            ADD_FAILURE() << "no match at " << at;
            break;
        }
        const std::string piece = text.substr(at, end - at);
        at = end;
        const TokenAccept& match = automaton.accepts[static_cast<std::size_t>(state)];
        switch (match.action) {
        case TokenAction::skip:
            continue;
        case TokenAction::variable:
            tokens.push_back({VARIABLE, piece, 0, end});
            break;
        case TokenAction::number:
            tokens.push_back({NUMBER, piece, number_value(piece), end});
            break;
        case TokenAction::character:
            tokens.push_back({static_cast<TokenCode>(static_cast<unsigned char>(piece[0])), piece, 0, end});
            break;
        case TokenAction::token:
            tokens.push_back({match.code, piece, 0, end});
            break;
        }
    }
    return tokens;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters read once a token ending at `end` is matched: the match
// looked at the byte at `end`, so the reads of 512 reach past it, unless the
// text ends first.  No read happens sooner, none later.
std::int64_t read_after_match(std::size_t end, std::size_t text_size) {
    const std::size_t blocks = end / Scanner::block_size + 1;
    return static_cast<std::int64_t>(std::min(blocks * Scanner::block_size, text_size));
}

// With `ask_text`, the token's text is asked for as a C string after some
// tokens, chosen at random: it is terminated in place then, and must be the
// token's characters up to the first zero among them, and what follows must
// not change.
void expect_same_tokens(const std::string& source, const std::string& what, std::mt19937* ask_text = nullptr) {
    const std::vector<Token> expected = automaton_tokens(source);
    const std::size_t text_size = text_as_read(source).size();
    std::vector<std::string> names;
    std::vector<std::string> folded_names;
    for (const Token& t : expected) {
        if (t.code != VARIABLE) {
            continue;
        }
        std::string folded = t.text;
        for (char& c : folded) {
            c = upper(c);
        }
        bool seen = false;
        for (const std::string& f : folded_names) {
            seen = seen || f == folded;
        }
        if (!seen) {
            names.push_back(t.text);
            folded_names.push_back(folded);
        }
    }
    ScannerRun run(source);
    for (std::size_t i = 0;; ++i) {
        const TokenCode code = run.next();
        if (code == END_OF_INPUT) {
            ASSERT_EQ(i, expected.size()) << what << ": the input ended early";
            break;
        }
        ASSERT_LT(i, expected.size()) << what << ": a token too many, " << printable(run.text());
        ASSERT_EQ(code, expected[i].code) << what << ", token " << i << ": " << printable(expected[i].text);
        ASSERT_EQ(run.text(), expected[i].text) << what << ", token " << i;
        if (ask_text != nullptr && (*ask_text)() % 3 == 0) {
            const std::string& text = expected[i].text;
            ASSERT_EQ(std::string(run.scanner().token_text()), text.substr(0, text.find('\0'))) << what << ", token " << i;
            ASSERT_EQ(run.text(), text) << what << ", token " << i;
        }
        if (code == NUMBER) {
            ASSERT_EQ(run.scanner().token_value, expected[i].value) << what << ", token " << i;
        }
        ASSERT_EQ(run.scanner().characters_read, read_after_match(expected[i].end, text_size))
            << what << ", token " << i << ": read too soon or too late";
    }
    EXPECT_EQ(run.names_in_entry_order(), names) << what;
    EXPECT_EQ(run.error_text(), "") << what;
}

// 300 sources of 200 to 3,200 characters drawn from `pieces` at random,
// each checked as expect_same_tokens checks it.
void expect_same_tokens_in_random_sources(const std::vector<std::string>& pieces, unsigned seed, bool ask_text) {
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        std::string source;
        const std::size_t length = 200 + random() % 3000;
        while (source.size() < length) {
            source += pieces[random() % pieces.size()];
        }
        expect_same_tokens(source, "round " + std::to_string(round) + ": " + printable(source),
                           ask_text ? &random : nullptr);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// A body full of lone blanks, blanks before blanks, tabs and newlines,
// placed after leads of one-character tokens of every length up to past the
// second read, so that each blank falls at every position of the buffer.
TEST(TokenLoop, BlanksAtEveryPositionRelativeToTheReads) {
    const std::string body = "A B  C\tD E\nF ;G 1 2 \r\n X1 +Y9 MEM[ 1 ] ( P1 ) Z";
    for (std::size_t lead = 0; lead < 1100; ++lead) {
        for (const char* tail : {"", " ", "  ", " A", "\r\n", " \x1a B"}) {
            const std::string source = std::string(lead, ';') + body + tail;
            expect_same_tokens(source, "lead " + std::to_string(lead) + ", tail \"" + printable(tail) + "\"");
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// Runs of name characters, digits and white space of many lengths, each
// followed by every kind of byte that ends or extends it (a zero, the zero
// that marks the buffered text's end included), starting at every position
// relative to the 512-character reads, so that each run crosses a read's
// end at each of its characters.
TEST(TokenLoop, RunsAcrossTheReads) {
    const std::vector<std::string> runs = {
        "V1234567",
        "xY9zZ0aQ",
        "a",
        "Q1",
        "0123456789",
        "7",
        " \t\n  \t",
        "\n",
        "\t ",
        "REMARK12",
        "PRINTER",
        "TOP",
    };
    const std::vector<std::string> ends = {
        "", " ", std::string(1, '\0'), "[", "\r\n", "\x1a X", "\xff", "\x80", "+", "9", "k", "\t;",
    };
    for (const std::string& run : runs) {
        for (std::size_t length : {1, 2, 7, 8, 9, 31, 100}) {
            std::string body;
            while (body.size() < length) {
                body += run;
            }
            body.resize(length);
            for (const std::string& end : ends) {
                for (std::size_t lead = 505; lead < 520 + length; ++lead) {
                    const std::string source = std::string(lead, ';') + body + end + " 1 " + body + end;
                    expect_same_tokens(source, "lead " + std::to_string(lead) + ": " + printable(body + end));
                    if (testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Random sources of short tokens, single and repeated blanks, CR, Ctrl-Z,
// zero and high bytes.
TEST(TokenLoop, RandomSources) {
    const std::vector<std::string> pieces = {
        " ",  " ",    " ",     "  ",   "\t",   "\n",  "\r\n", "\r",   std::string(1, '\0'), "\x1a", "\xe4", "\x80",
        "\xff", "A",  "x1",    "Name", "nAmE", "12",  "65535", "99999", "+",   "-",  ";",    ",",
        "(",  ")",    ">",     "=",    "MEM[", "R[",  "FOR",  "TO",   "PRINT", "P1", "mod",  "ACC",
        "[",  "]",    "\\",    "~",  "V12345", "abcdefghij", "0000000", "\t\t\n ", "TOPS", "B[",
    };
    expect_same_tokens_in_random_sources(pieces, 2412, false);
}

// The same sources, the token's text asked for as a C string after some
// tokens: the zero written behind it is taken back before the next token.
TEST(TokenLoop, TextAskedForAfterSomeTokens) {
    const std::vector<std::string> pieces = {
        " ", "  ", "\n", "\r\n", std::string(1, '\0'), "\x1a", "\xff", "A", "x1", "12", "+", ";", "(", "PRINT",
        "MEM[", "V12345", "\t\t\n ", "REM", "65535",
    };
    expect_same_tokens_in_random_sources(pieces, 77, true);
}

}  // namespace
}  // namespace quillet::scanner_test
