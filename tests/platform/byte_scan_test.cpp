// The word-at-a-time and sixteen-at-a-time searches against the plain loops
// they stand for, on texts made of the bytes that matter (CR, LF, zero,
// Ctrl-Z, high bytes, the markers' letters) at every position relative to
// the 8- and 16-byte steps.  Each range ends where its allocation ends, so
// that a load past what a search may read is an error under the sanitizers.
#include "byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace quillet::byte_scan {
namespace {

// `text` in an allocation of its own size: reading past its end is caught.
class ExactBuffer {
public:
    explicit ExactBuffer(const std::string& text) : size_(text.size()), bytes_(new char[text.size() + 1]) {
        std::memcpy(bytes_.get(), text.data(), text.size());
    }
    // One byte more is allocated so that an empty text has an address; the
    // ranges below never reach it.
    const char* begin() const { return bytes_.get(); }
    const char* end() const { return bytes_.get() + size_; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

const char* plain_find(const char* from, const char* to, std::string_view marker) {
    const std::size_t at = std::string_view(from, static_cast<std::size_t>(to - from)).find(marker);
    return at == std::string_view::npos ? nullptr : from + at;
}

const char* plain_first(const char* from, const char* to, char c) {
    for (const char* p = from; p != to; ++p) {
        if (*p == c) {
            return p;
        }
    }
    return nullptr;
}

const char* plain_last(const char* from, const char* to, char c) {
    const char* found = nullptr;
    for (const char* p = from; p != to; ++p) {
        if (*p == c) {
            found = p;
        }
    }
    return found;
}

LineEnds plain_line_ends(const char* begin, const char* end) {
    LineEnds ends;
    for (const char* p = begin; p != end; ++p) {
        ends.zero = ends.zero || *p == '\0';
        ends.cr = ends.cr || *p == '\r';
        const bool cr_alone = *p == '\r' && (p + 1 == end || p[1] != '\n');
        const bool lf_alone = *p == '\n' && (p == begin || p[-1] != '\r');
        ends.unpaired = ends.unpaired || cr_alone || lf_alone;
    }
    return ends;
}

// Random texts of every length up to `longest` over `alphabet`.
template <class Check>
void for_random_texts(std::string_view alphabet, std::size_t longest, int per_length, Check check) {
    std::mt19937 random(20261224);
    for (std::size_t length = 0; length <= longest; ++length) {
        for (int round = 0; round < per_length; ++round) {
            std::string text(length, ' ');
            for (char& c : text) {
                c = alphabet[random() % alphabet.size()];
            }
            check(text);
        }
    }
}

constexpr char awkward_bytes[] = "\r\n\0\x1a\xff\x80xpush\tacoc";
const std::string awkward(awkward_bytes, sizeof awkward_bytes - 1);

TEST(ByteScan, BytesEqualMarksExactlyTheBytesThatMatch) {
    std::mt19937_64 random(7);
    for (int c = 0; c < 256; ++c) {
        for (int round = 0; round < 64; ++round) {
            std::uint64_t word = random();
            // Plant c (and its neighbours, which carries could confuse) at random places.
            for (int i = 0; i < 8; ++i) {
                const unsigned pick = static_cast<unsigned>(random() % 4);
                if (pick < 3) {
                    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(c + pick - 1));
                    word = (word & ~(std::uint64_t{0xff} << (8 * i))) | (byte << (8 * i));
                }
            }
            std::uint64_t expected = 0;
            for (int i = 0; i < 8; ++i) {
                if (((word >> (8 * i)) & 0xff) == static_cast<std::uint64_t>(c)) {
                    expected |= std::uint64_t{0x80} << (8 * i);
                }
            }
            ASSERT_EQ(bytes_equal(word, static_cast<unsigned char>(c)), expected) << "byte " << c << ", word " << word;
        }
    }
}

TEST(ByteScan, LineEndsAsThePlainLoopSeesThem) {
    for_random_texts(std::string_view("\r\n\0x\x1a\xff", 6), 80, 40, [](const std::string& text) {
        const ExactBuffer buffer(text);
        for (std::size_t from = 0; from <= text.size() && from < 17; ++from) {
            const LineEnds got = scan_line_ends(buffer.begin() + from, buffer.end());
            const LineEnds want = plain_line_ends(buffer.begin() + from, buffer.end());
            ASSERT_EQ(got.zero, want.zero) << testing::PrintToString(text) << " from " << from;
            ASSERT_EQ(got.cr, want.cr) << testing::PrintToString(text) << " from " << from;
            ASSERT_EQ(got.unpaired, want.unpaired) << testing::PrintToString(text) << " from " << from;
        }
    });
    // One awkward byte at each place of a run of CR LF lines.
    std::string lines;
    while (lines.size() < 70) {
        lines += "ab\r\n";
    }
    for (char c : {'\r', '\n', '\0', '\x1a'}) {
        for (std::size_t at = 0; at <= lines.size(); ++at) {
            std::string text = lines;
            text.insert(at, 1, c);
            const ExactBuffer buffer(text);
            const LineEnds got = scan_line_ends(buffer.begin(), buffer.end());
            const LineEnds want = plain_line_ends(buffer.begin(), buffer.end());
            ASSERT_EQ(got.zero, want.zero) << at;
            ASSERT_EQ(got.cr, want.cr) << at;
            ASSERT_EQ(got.unpaired, want.unpaired) << at;
        }
    }
}

TEST(ByteScan, MarkersFoundWhereTheStringSearchFindsThem) {
    for (std::string_view marker : {std::string_view("push\tacc"), std::string_view("pop\tacc"), std::string_view("cc")}) {
        for_random_texts(awkward, 90, 30, [marker](const std::string& text) {
            const ExactBuffer buffer(text);
            for (std::size_t from = 0; from <= text.size() && from < 17; ++from) {
                ASSERT_EQ(find_marker(buffer.begin() + from, buffer.end(), marker),
                          plain_find(buffer.begin() + from, buffer.end(), marker))
                    << testing::PrintToString(text) << " from " << from;
            }
        });
        // The whole marker at every place, cut short at the end.
        for (std::size_t at = 0; at < 60; ++at) {
            for (std::size_t kept = 1; kept <= marker.size(); ++kept) {
                const std::string text = std::string(at, 'p') + std::string(marker.substr(0, kept));
                const ExactBuffer buffer(text);
                ASSERT_EQ(find_marker(buffer.begin(), buffer.end(), marker),
                          plain_find(buffer.begin(), buffer.end(), marker))
                    << testing::PrintToString(text);
            }
        }
    }
}

// holds_marker over every range of `text`, with the whole buffer readable
// and with only the range readable.
void expect_holds_marker_in_every_range(const std::string& text, std::string_view marker) {
    const ExactBuffer buffer(text);
    for (std::size_t from = 0; from <= text.size(); ++from) {
        for (std::size_t to = from; to <= text.size(); ++to) {
            const char* a = buffer.begin() + from;
            const char* b = buffer.begin() + to;
            const bool want = plain_find(a, b, marker) != nullptr;
            ASSERT_EQ(holds_marker(a, b, buffer.end(), marker), want)
                << testing::PrintToString(text) << " [" << from << ", " << to << ")";
            ASSERT_EQ(holds_marker(a, b, b, marker), want)
                << testing::PrintToString(text) << " [" << from << ", " << to << ") read no further";
        }
    }
}

TEST(ByteScan, HoldsMarkerAsTheStringSearchSays) {
    for (std::string_view marker : {std::string_view("pop\tacc"), std::string_view("push\tacc")}) {
        for_random_texts(awkward, 50, 40,
                         [marker](const std::string& text) { expect_holds_marker_in_every_range(text, marker); });
        // A whole marker at each place, each range cutting it or not.
        for (std::size_t at = 0; at < 30; ++at) {
            expect_holds_marker_in_every_range(std::string(at, 'x') + std::string(marker) + std::string(20, 'y'), marker);
        }
    }
}

TEST(ByteScan, NewlinesFirstAndLastAsThePlainLoopFindsThem) {
    for_random_texts(std::string_view("\n\r\0x", 4), 60, 20, [](const std::string& text) {
        const ExactBuffer buffer(text);
        for (std::size_t from = 0; from <= text.size(); ++from) {
            for (std::size_t to = from; to <= text.size(); ++to) {
                const char* a = buffer.begin() + from;
                const char* b = buffer.begin() + to;
                // Readable: the whole buffer, or exactly the range.
                ASSERT_EQ(first_newline(a, b, buffer.end()), plain_first(a, b, '\n'))
                    << testing::PrintToString(text) << " [" << from << ", " << to << ")";
                ASSERT_EQ(first_newline(a, b, b), plain_first(a, b, '\n'));
                ASSERT_EQ(last_newline(a, b, buffer.begin()), plain_last(a, b, '\n'))
                    << testing::PrintToString(text) << " [" << from << ", " << to << ")";
                ASSERT_EQ(last_newline(a, b, a), plain_last(a, b, '\n'));
                ASSERT_EQ(last_byte(a, b, '\r'), plain_last(a, b, '\r'));
            }
        }
    });
}

TEST(ByteScan, CrlfLinesOnlyWhereTheLineEndsScanFindsNoFault) {
    // Mostly CR LF pairs, so that both answers come up often.
    const std::string_view alphabet("\r\n\r\n\r\nx\0\x1a\xff", 10);
    for_random_texts(alphabet, 80, 60, [](const std::string& text) {
        const ExactBuffer buffer(text);
        for (std::size_t from = 0; from <= text.size() && from < 17; ++from) {
            const LineEnds want = plain_line_ends(buffer.begin() + from, buffer.end());
            ASSERT_EQ(crlf_lines_only(buffer.begin() + from, buffer.end()), !want.zero && !want.unpaired)
                << testing::PrintToString(text) << " from " << from;
        }
    });
    // Long CR LF texts with one fault placed at every position.
    std::string lines;
    while (lines.size() < 400) {  // past the 128-byte steps
        lines += "ab\r\n\tpush\tacc\r\n";
    }
    const ExactBuffer clean(lines);
    EXPECT_TRUE(crlf_lines_only(clean.begin(), clean.end()));
    for (std::size_t at = 0; at < lines.size(); ++at) {
        for (const char fault : {'\0', '\r', '\n', 'x'}) {
            std::string text = lines;
            text[at] = fault;
            const ExactBuffer buffer(text);
            const LineEnds want = plain_line_ends(buffer.begin(), buffer.end());
            ASSERT_EQ(crlf_lines_only(buffer.begin(), buffer.end()), !want.zero && !want.unpaired)
                << testing::PrintToString(text);
        }
    }
}

TEST(ByteScan, ShortCopiesAndLoadsMoveExactlyTheirBytes) {
    for_random_texts(awkward, 40, 4, [](const std::string& text) {
        const ExactBuffer source(text);
        for (std::size_t from = 0; from <= text.size(); ++from) {
            const std::size_t count = text.size() - from;
            // The copy lands between guard bytes that must stay as they are.
            std::string target(count + 16, '#');
            copy_short(target.data() + 8, source.begin() + from, count);
            ASSERT_EQ(target.substr(8, count), text.substr(from)) << testing::PrintToString(text) << " from " << from;
            ASSERT_EQ(target.substr(0, 8) + target.substr(8 + count), std::string(16, '#'));
            if (count <= 8) {
                std::uint64_t want = 0;
                for (std::size_t i = 0; i < count; ++i) {
                    want |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[from + i])) << (8 * i);
                }
                ASSERT_EQ(load_short(source.begin() + from, count), want) << testing::PrintToString(text);
            }
        }
    });
}

// What the one pass over a foreign line finds, against the plain loops: a
// text-mode byte anywhere, and "\tacc" anywhere (a pass may also report a
// tab, an 'a' and a 'c' two on that are not "\tacc", since the exact
// searches follow; it must never miss one).
void expect_foreign_line_facts(const std::string& text) {
    const ExactBuffer buffer(text);
    for (std::size_t from = 0; from <= text.size() && from < 20; ++from) {
        const char* a = buffer.begin() + from;
        const std::string_view range(a, static_cast<std::size_t>(buffer.end() - a));
        const ForeignLineFacts facts = scan_foreign_line(a, buffer.end());
        const bool special = range.find_first_of(std::string_view("\0\r\n\x1a", 4)) != std::string_view::npos;
        ASSERT_EQ(facts.text_mode_byte, special) << testing::PrintToString(text) << " from " << from;
        if (range.find("\tacc") != std::string_view::npos) {
            ASSERT_TRUE(facts.tab_acc) << testing::PrintToString(text) << " from " << from;
        }
        bool loose = false;
        for (std::size_t i = 0; i + 4 <= range.size(); ++i) {
            loose = loose || (range[i] == '\t' && range[i + 1] == 'a' && range[i + 3] == 'c');
        }
        if (!loose) {
            ASSERT_FALSE(facts.tab_acc) << testing::PrintToString(text) << " from " << from;
        }
    }
}

TEST(ByteScan, ForeignLineFactsAsThePlainLoopsFindThem) {
    for_random_texts(std::string_view("\r\n\0\x1a\t\tacaccx\xff", 13), 90, 40, expect_foreign_line_facts);
    // "\tacc" and each special byte alone at every place, cut short at the end.
    for (std::size_t at = 0; at < 60; ++at) {
        for (std::string_view piece : {std::string_view("\tacc"), std::string_view("\tac"), std::string_view("\0", 1),
                                       std::string_view("\r"), std::string_view("\n"), std::string_view("\x1a")}) {
            expect_foreign_line_facts(std::string(at, 'p') + std::string(piece));
            expect_foreign_line_facts(std::string(at, 'p') + std::string(piece) + std::string(30, 'q'));
        }
    }
}

}  // namespace
}  // namespace quillet::byte_scan
