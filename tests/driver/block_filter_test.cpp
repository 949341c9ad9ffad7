// The block copy of the push/pop filter against the line path it replaces,
// on texts with CR, Ctrl-Z, zero and high bytes at every position relative to
// the 255-character pieces and to the 64 KB blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output_filter.h"
#include "scratch_files.h"

namespace quillet {
namespace {

constexpr std::size_t block = std::size_t{1} << 16;

std::string by_blocks(const std::string& input) {
    TextReader code_stream(input);
    TextWriter asm_stream;
    copy_filtered(code_stream, asm_stream);
    return asm_stream.contents();
}

std::string by_lines(const std::string& input) {
    TextReader code_stream(input);
    TextWriter asm_stream;
    copy_filtered_by_lines(code_stream, asm_stream);
    return asm_stream.contents();
}

// Where the two outputs first differ, for the failure message.
std::string first_difference(const std::string& input, const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return "input of " + std::to_string(input.size()) + " bytes; outputs of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + " bytes differ at " + std::to_string(i);
}

void expect_same(const std::string& input, const std::string& what) {
    const std::string blocks = by_blocks(input);
    const std::string lines = by_lines(input);
    EXPECT_TRUE(blocks == lines) << what << ": " << first_difference(input, blocks, lines);
}

// The line ends a block copy must treat alike with the line path.
const std::vector<std::string> line_ends = {"\r\n", "\n", "\r\r\n", "\n\r", ""};

// A push line at every column around the first two piece boundaries, its
// partner a pop or not, in each kind of line end.
TEST(BlockFilter, MarkersAtEveryColumnAroundThePieceBoundaries) {
    for (const std::string& end : line_ends) {
        for (std::size_t column = 0; column <= 530; ++column) {
            for (const char* partner : {"\tpop\tacc", "\tmov\ta,b", "x\tpop\tacc", ""}) {
                const std::string input =
                    "head" + end + std::string(column, 'x') + "\tpush\tacc" + end + partner + end + "tail" + end;
                expect_same(input, "column " + std::to_string(column) + ", partner '" + partner + "', end " +
                                       std::to_string(&end - &line_ends[0]));
            }
        }
    }
}

// Lines whose length puts the newline (and a CR before it) on each side of
// the 255th character, followed by a pop that pairs only when the push
// piece ended the line.
TEST(BlockFilter, LineEndsAroundThePieceBoundary) {
    for (const std::string& end : {std::string("\r\n"), std::string("\n")}) {
        for (std::size_t length = 240; length <= 270; ++length) {
            std::string line(length - 8, 'y');
            line += "push\tacc";
            expect_same(line + end + "\tpop\tacc" + end, "length " + std::to_string(length));
            expect_same(std::string(length, 'z') + end + "\tpush\tacc" + end + "\tpop\tacc" + end,
                        "plain line of " + std::to_string(length));
        }
    }
}

// An awkward byte at each place of a short program: the block around it
// goes through the line path, and the pieces must come out the same.
TEST(BlockFilter, AwkwardBytesAtEveryPosition) {
    const std::string program =
        "\tmov\tdptr,#A\r\n\tmovx\ta,@dptr\r\n\tpush\tacc\r\n\tpop\tacc\r\n\tpop\tb\r\n\tpush\tacc\r\n\tlcall\tx\r\n";
    for (char awkward : {'\r', '\x1a', '\0', '\xe4', '\n', '\xff'}) {
        for (std::size_t at = 0; at <= program.size(); ++at) {
            std::string input = program;
            input.insert(at, 1, awkward);
            expect_same(input + program, "byte " + std::to_string(static_cast<unsigned char>(awkward)) + " at " +
                                             std::to_string(at));
        }
    }
}

// Texts a little longer than a block, with a pair, a long line or an awkward
// byte placed at each position around the block boundary.
TEST(BlockFilter, EveryPositionAroundTheBlockBoundary) {
    const std::string pair_crlf = "\tpush\tacc\r\n\tpop\tacc\r\n";
    const std::string pair_bare = "\tpush\tacc\n\tpop\tacc\n";
    for (const std::string* pair : {&pair_crlf, &pair_bare}) {
        const std::string end = pair == &pair_crlf ? "\r\n" : "\n";
        std::string filler;
        while (filler.size() < block - 400) {
            filler += "\tmov\ta,#1" + end;
        }
        for (std::size_t before = 0; before < 420; before += 1) {
            const std::string lead = filler + std::string(before % 300, 'q') + end;
            expect_same(lead + *pair + "after" + end, "pair at " + std::to_string(lead.size()));
            if (before % 7 == 0) {
                for (char awkward : {'\r', '\0', '\x1a'}) {
                    std::string input = lead + *pair + "after" + end;
                    input.insert(lead.size() - 1, 1, awkward);
                    expect_same(input, "awkward byte at " + std::to_string(lead.size() - 1));
                }
                // A push held at the end of one block, its pop at the start of the next.
                expect_same(lead + *pair + std::string(block, 'w') + end + *pair, "pair after a full line");
            }
        }
    }
}

// A line longer than a block, with markers inside and around it.
TEST(BlockFilter, LinesLongerThanABlock) {
    for (std::size_t extra : {0, 1, 254, 255, 256, 70000}) {
        std::string line(block + extra, 'L');
        line.replace(block - 3, 8, "push\tacc");
        line.replace(255 * 3, 8, "push\tacc");
        expect_same(line + "\r\n\tpop\tacc\r\n", "line of " + std::to_string(line.size()));
        expect_same("\tpush\tacc\n" + line + "\n\tpush\tacc\n\tpop\tacc", "bare line of " + std::to_string(line.size()));
    }
}

// Random texts built from the pieces of generated code and the bytes that
// make text mode matter, from a few bytes to several blocks.
TEST(BlockFilter, RandomTexts) {
    std::mt19937 random(20261224);
    const std::vector<std::string> parts = {
        "\tpush\tacc", "\tpop\tacc", "\tpush\tb", "pop\tacc", "push\tacc", "\tmov\ta,#1", "x", "ab",
        "\r\n",        "\r\n",       "\n",       "\r",      "\0",        "\x1a",       "\xe4", "\x80",
    };
    for (int round = 0; round < 400; ++round) {
        // Some texts are all CR LF, some all bare newlines, the rest anything.
        const int kind = round % 3;
        const std::size_t target = round % 10 == 0 ? (random() % (3 * block)) : random() % 3000;
        std::string input;
        while (input.size() < target) {
            std::size_t pick = random() % parts.size();
            std::string part = pick < 8 ? parts[pick] : "";
            if (random() % 6 == 0) {
                part += std::string(random() % 300, 'c');
            }
            if (kind == 0) {
                part += "\r\n";
            } else if (kind == 1) {
                part += "\n";
            } else if (pick >= 8) {
                part += parts[pick];
                if (parts[pick] == "\x1a" && random() % 4 != 0) {
                    part.pop_back();  // a Ctrl-Z ends everything; keep most texts going
                }
            }
            input += part;
        }
        expect_same(input, "random text " + std::to_string(round));
    }
}

class BlockFilterFileTest : public quillet_test::ScratchDirTest {};

// Read from a file, in the reads the C library delivers.
TEST_F(BlockFilterFileTest, FileInputAgreesWithTheLinePath) {
    std::string input;
    for (int i = 0; input.size() < 3 * block; ++i) {
        input += i % 5 == 0 ? "\tpush\tacc\r\n\tpop\tacc\r\n" : "\tpush\tacc\r\n\tmov\tdptr,#N" + std::to_string(i) + "\r\n";
        if (i == 9000) {
            input += std::string("\tmov\ta,#0\0\r\n", 12);
        }
    }
    quillet_test::write_bytes("code.tmp", input);
    std::unique_ptr<TextReader> file(TextReader::open("code.tmp"));
    ASSERT_TRUE(file);
    TextWriter asm_stream;
    copy_filtered(*file, asm_stream);
    EXPECT_TRUE(asm_stream.contents() == by_lines(input)) << first_difference(input, asm_stream.contents(), by_lines(input));
}

}  // namespace
}  // namespace quillet
