// Text-mode files: CR dropped and Ctrl-Z as the end on reading, CR LF for
// every newline on writing, on memory and on disk alike.
#include "text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scratch_files.h"

namespace quillet {
namespace {

using quillet_test::crlf;
using quillet_test::read_bytes;
using quillet_test::write_bytes;

// Everything a reader delivers through block reads of `block` characters.
// Checks on the way that every block but the last one is full and that the
// end, once reported, stays.
std::string read_all_blocks(TextReader& reader, int block) {
    std::string text;
    std::vector<char> buffer(static_cast<std::size_t>(block));
    bool short_block_seen = false;
    for (;;) {
        int got = reader.read_block(buffer.data(), block);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, block);
        if (got == 0) {
            break;
        }
        EXPECT_FALSE(short_block_seen) << "a block came after a short one";
        short_block_seen = got < block;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    EXPECT_EQ(reader.read_block(buffer.data(), block), 0) << "the end did not stay";
    return text;
}

std::vector<std::string> read_all_lines(TextReader& reader, int size) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<std::size_t>(size), 'X');
    while (reader.read_line(buffer.data(), size)) {
        lines.emplace_back(buffer.data());
    }
    EXPECT_EQ(buffer[0], '\0') << "a failed line read leaves an empty text";
    EXPECT_FALSE(reader.read_line(buffer.data(), size));
    return lines;
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::string delivered;
};

const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"CR LF becomes a newline", "10 END\r\n", "10 END\n"},
        {"a CR on its own disappears", "10 A=1\r20 B=2\n", "10 A=120 B=2\n"},
        {"runs of CR all vanish", "a\r\r\r\nb\r", "a\nb"},
        {"Ctrl-Z ends the input", std::string("AB\x1a" "CD\n"), "AB"},
        {"Ctrl-Z first gives nothing", std::string("\x1a" "10 END\n"), ""},
        {"empty input", "", ""},
        {"CR right before Ctrl-Z", std::string("x\r\x1ay"), "x"},
        {"high bytes and zero are ordinary", std::string("\xff\x80\0z\n", 5), std::string("\xff\x80\0z\n", 5)},
    };
    return cases;
}

TEST(TextReaderMemory, BlockReadsTranslate) {
    for (const ReadCase& c : read_cases()) {
        for (int block : {1, 3, 512}) {
            TextReader reader(c.bytes);
            EXPECT_EQ(read_all_blocks(reader, block), c.delivered) << c.what << ", blocks of " << block;
        }
    }
}

class TextFileTest : public quillet_test::ScratchDirTest {};

TEST_F(TextFileTest, FileBlockReadsTranslate) {
    for (const ReadCase& c : read_cases()) {
        write_bytes("in.txt", c.bytes);
        for (int block : {1, 512}) {
            std::unique_ptr<TextReader> reader(TextReader::open("in.txt"));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(read_all_blocks(*reader, block), c.delivered) << c.what << ", blocks of " << block;
        }
    }
}

TEST_F(TextFileTest, LineReadsTranslate) {
    write_bytes("in.txt", "10 A=1\r\n\r\n20 B\r=2\n30 END");
    std::unique_ptr<TextReader> reader(TextReader::open("in.txt"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(read_all_lines(*reader, 256), (std::vector<std::string>{"10 A=1\n", "\n", "20 B=2\n", "30 END"}));
}

TEST(TextReaderMemory, LineReadsComeInPiecesOfAtMostSizeMinusOne) {
    const std::string input = std::string(600, 'q') + "\nnext\n";
    TextReader reader(input);
    EXPECT_EQ(read_all_lines(reader, 256),
              (std::vector<std::string>{std::string(255, 'q'), std::string(255, 'q'), std::string(90, 'q') + "\n",
                                        "next\n"}));
}

TEST(TextReaderMemory, LineOfExactlyThePieceSizeKeepsItsNewlineApart) {
    // 255 characters fill a piece; the newline behind them is a piece of its own.
    const std::string input = std::string(255, 'w') + "\n";
    TextReader reader(input);
    EXPECT_EQ(read_all_lines(reader, 256), (std::vector<std::string>{std::string(255, 'w'), "\n"}));
}

TEST(TextReaderMemory, CtrlZEndsLineReadsInsideALine) {
    const std::string input = "ab\ncd\x1a" "ef\ngh\n";
    TextReader reader(input);
    EXPECT_EQ(read_all_lines(reader, 256), (std::vector<std::string>{"ab\n", "cd"}));
}

// Contents of more than one buffer refill, with translations placed on the
// refill boundaries, must arrive exactly as short inputs do.
TEST_F(TextFileTest, LargeFileAcrossBufferRefills) {
    std::string bytes;
    std::string expected;
    for (int i = 0; bytes.size() < 200000; ++i) {
        std::string line = "line " + std::to_string(i) + " of the source";
        bytes += line + "\r\n";
        expected += line + "\n";
    }
    // Lone CRs right at and around 64 KiB, where the raw buffer refills.
    for (std::size_t at : {65534u, 65535u, 65536u, 131072u}) {
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), '\r');
    }
    // Rebuild the expected text from the final bytes: CRs vanish, Ctrl-Z ends.
    const std::size_t stop = 150001;
    bytes[stop] = '\x1a';
    expected.clear();
    for (std::size_t i = 0; i < stop; ++i) {
        if (bytes[i] != '\r') {
            expected.push_back(bytes[i]);
        }
    }
    write_bytes("big.txt", bytes);

    std::unique_ptr<TextReader> blocks(TextReader::open("big.txt"));
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(read_all_blocks(*blocks, 512), expected);

    std::unique_ptr<TextReader> lines(TextReader::open("big.txt"));
    ASSERT_NE(lines, nullptr);
    std::string joined;
    const std::vector<std::string> pieces = read_all_lines(*lines, 256);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Every line is short: a refill must never split one into two pieces.
        if (i + 1 < pieces.size()) {
            EXPECT_EQ(pieces[i].back(), '\n') << "piece " << i << " ends inside its line";
        }
        joined += pieces[i];
    }
    EXPECT_EQ(joined, expected);
}

TEST_F(TextFileTest, OpenRefusesMissingFilesAndDirectories) {
    EXPECT_EQ(TextReader::open("missing.txt"), nullptr);
    quillet_test::fs::create_directory("folder");
    EXPECT_EQ(TextReader::open("folder"), nullptr);
}

// ---- writing ----

TEST(TextWriterMemory, NewlinesBecomeCrLf) {
    TextWriter writer;
    writer.put('a');
    writer.put('\n');
    writer.write("b\nc\n\n");
    writer.write("d\n");
    writer.print("%s:%d\n", "e\nf", 7);
    EXPECT_EQ(writer.contents(), "a\r\nb\r\nc\r\n\r\nd\r\ne\r\nf:7\r\n");
}

TEST(TextWriterMemory, ZeroBytesAreWritten) {
    TextWriter writer;
    const char text[] = "ab\0cd";
    writer.write(std::string_view(text, 5));
    EXPECT_EQ(writer.contents(), std::string("ab\0cd", 5));
}

// Text far beyond the writer's own buffer, newlines landing on its boundaries.
std::string long_text() {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) {
        text += std::string(static_cast<std::size_t>(i % 23), 'k') + "\n";
    }
    return text;
}

TEST(TextWriterMemory, LongTextKeepsEveryByte) {
    const std::string text = long_text();
    TextWriter by_write;
    by_write.write(text);
    TextWriter by_put;
    for (char c : text) {
        by_put.put(c);
    }
    ASSERT_TRUE(by_write.flush());
    ASSERT_TRUE(by_put.flush());
    EXPECT_EQ(by_write.contents(), crlf(text));
    EXPECT_EQ(by_put.contents(), crlf(text));
}

// Every byte value, newlines among them, at every offset: only the newlines change.
TEST(TextWriterMemory, EveryByteValueAtEveryAlignment) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
        if (i % 5 == 0) {
            bytes.push_back('\n');
        }
    }
    for (std::size_t offset = 0; offset < 9; ++offset) {
        const std::string text = std::string(offset, '.') + bytes + "\n\n";
        TextWriter writer;
        writer.write(text);
        EXPECT_EQ(writer.contents(), crlf(text)) << "offset " << offset;
    }
}

TEST_F(TextFileTest, FileWriterWritesCrLfAndEmptiesAnExistingFile) {
    write_bytes("out.asm", std::string(100000, 'z'));
    const std::string text = long_text();
    {
        std::unique_ptr<TextWriter> writer(TextWriter::create("out.asm"));
        ASSERT_NE(writer, nullptr);
        writer->write(text);
        EXPECT_TRUE(writer->close());
        EXPECT_TRUE(writer->close()) << "a second close is harmless";
    }
    EXPECT_EQ(read_bytes("out.asm"), crlf(text));

    // And back: reading the file gives the text as it was written.
    std::unique_ptr<TextReader> reader(TextReader::open("out.asm"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(read_all_blocks(*reader, 512), text);
}

TEST_F(TextFileTest, DestructorWritesOutWhatIsBuffered) {
    {
        std::unique_ptr<TextWriter> writer(TextWriter::create("out.tmp"));
        ASSERT_NE(writer, nullptr);
        writer->write("\n; Compiled basic program: P\n");
    }
    EXPECT_EQ(read_bytes("out.tmp"), "\r\n; Compiled basic program: P\r\n");
}

TEST_F(TextFileTest, CreateFailsWhereNoFileCanBe) {
    EXPECT_EQ(TextWriter::create("no-such-dir/out.asm"), nullptr);
    quillet_test::fs::create_directory("P.asm");
    EXPECT_EQ(TextWriter::create("P.asm"), nullptr);
}

TEST(TextWriterFile, LostWritesAreReported) {
    std::unique_ptr<TextWriter> small(TextWriter::create("/dev/full"));
    ASSERT_NE(small, nullptr);
    small->write("one line\n");
    EXPECT_FALSE(small->close());

    // Past the writer's buffer the loss happens before the close.
    std::unique_ptr<TextWriter> large(TextWriter::create("/dev/full"));
    ASSERT_NE(large, nullptr);
    large->write(long_text());
    EXPECT_FALSE(large->flush());
    EXPECT_FALSE(large->close());
}

}  // namespace
}  // namespace quillet
