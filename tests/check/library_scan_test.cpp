// The library scan pairs pieces as the compiler's filter does: the pieces it
// keeps, written out, are the filter's output, on random texts with awkward
// bytes at the piece boundaries; and labels are found on the lines they
// stand on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "library_scan.h"
#include "output_filter.h"
#include "text_file.h"

namespace quillet_test {
namespace {

using namespace std::string_literals;


std::string random_library(std::mt19937& random) {
    static const std::vector<std::string> lines = {
        "\tpush\tacc\n", "\tpop\tacc\n", "here:\tpop\tacc\n", "there:\tpush\tacc\n", "label:\n", "\tret\n",
        "\tpop\tb\n", "\n", "push\tacc;pop\tacc\n", "\tmov\ta,#1\r\n", "x\0\tpush\tacc\n"s, "\x1a", "\r",
        "\xff\x80\n"};
    auto pick = [&](int high) { return std::uniform_int_distribution<int>(0, high)(random); };
    std::string text;
    for (int n = pick(40); n > 0; --n) {
        if (pick(6) == 0) {
            // A long line: pieces end at 255 characters, also in the middle of a marker.
            text += std::string(static_cast<std::size_t>(240 + pick(30)), 'a');
        }
        text += lines[static_cast<std::size_t>(pick(static_cast<int>(lines.size()) - 1))];
    }
    return text;
}

TEST(LibraryScanTest, KeepsExactlyWhatTheCompilersFilterWrites) {
    std::mt19937 random(12);
    for (int round = 0; round < 2000; ++round) {
        const std::string library = random_library(random);
        quillet::TextReader for_filter(library);
        quillet::TextWriter filtered;
        quillet::copy_filtered(for_filter, filtered);

        quillet::TextReader for_scan(library);
        quillet::TextWriter kept;
        quillet::check::visit_filtered_pieces(for_scan, [&](const quillet::check::Piece& piece) {
            if (!piece.dropped) {
                kept.write_piece(piece.text);
            }
        });
        ASSERT_EQ(kept.contents(), filtered.contents()) << "library: " << library;
    }
}

TEST(LibraryScanTest, FindsLabelsOnTheirLinesAndThoseTheFilterRemoves) {
    const std::string library =
        "first:\n\tpush\tacc\nsecond:\tpop\tacc\n  third: nop\n" + std::string(300, 'x') + "fourth:\n\x00zero:\n"s +
        "fifth:\n";
    quillet::TextReader reader(library);
    std::vector<std::string> found;
    int line = 1;
    bool at_line_start = true;
    quillet::check::visit_filtered_pieces(reader, [&](const quillet::check::Piece& piece) {
        const std::string name = at_line_start ? quillet::check::label_of_line(piece.text) : "";
        if (!name.empty()) {
            found.push_back(name + "@" + std::to_string(line) + (piece.dropped ? " dropped" : ""));
        }
        at_line_start = piece.ends_line;
        line += piece.ends_line ? 1 : 0;
    });
    // "fourth:" follows 300 characters on its line, so it is no label; the
    // zero byte hides "zero:", but its line still counts.
    EXPECT_EQ(found, (std::vector<std::string>{"first@1", "second@3 dropped", "third@4", "fifth@7"}));
}

}  // namespace
}  // namespace quillet_test
