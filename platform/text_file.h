// Text-mode files as the compiler's DOS heritage defines them: on reading every
// carriage return is dropped and a Ctrl-Z byte ends the file; on writing every
// newline becomes CR LF.  Both sides can also work on memory, so that each
// subsystem can be driven from a test without touching the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_scan.h"
#include "format.h"

namespace quillet {

// The byte that ends a text file on reading: Ctrl-Z.
constexpr char end_of_file_mark = 26;

class TextReader {
public:
    // Reads `memory` as if it were the bytes of a file.
    explicit TextReader(std::string_view memory);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Opens `path` for reading; nullptr when it cannot be opened or is a directory.
    static TextReader* open(const char* path);

    // Block read: up to `max` characters into `dest`; fewer only when the input
    // ends inside the block.  0 means the input has ended (or a read failed).
    int read_block(char* dest, int max);

    // Line read: the characters up to and including the next newline, but at
    // most size - 1 of them, zero-terminated.  Returns how many were read; 0
    // when no character is left.  `text_length`, if given, receives the
    // length of the piece as a zero-terminated text (up to a zero byte in it).
    int read_line(char* dest, int size, int* text_length = nullptr);

    // Untranslated read: up to `max` bytes exactly as they stand in the input,
    // CR and Ctrl-Z included; 0 at its end.  For a reader that has not been
    // read through the calls above.
    std::size_t read_bytes(char* dest, std::size_t max);

private:
    explicit TextReader(std::FILE* file);
    // Refills the buffer with translated text; false at the end of the input.
    bool refill();

    std::FILE* file_ = nullptr;
    std::string_view memory_;
    static constexpr std::size_t buffer_size = 1 << 16;
    char* buffer_ = nullptr;
    // The translated text not yet delivered.
    const char* text_pos_ = nullptr;
    const char* text_end_ = nullptr;
    // No more bytes will be taken: the file has ended or a Ctrl-Z was met.
    bool ended_ = false;
    // Whether the buffered text holds a zero byte anywhere.
    bool zero_in_buffer_ = false;
};

// Takes the bytes of a writer that keeps none (see TextWriter::discarding).
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void take(std::string_view bytes) = 0;
};

class TextWriter {
public:
    // Collects the written bytes in memory (see `contents`).
    TextWriter();
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Creates or empties `path`; nullptr when it cannot be opened.
    static TextWriter* create(const char* path);
    // Keeps no byte: hands them to `sink`, if any, a buffer at a time, for a
    // run whose output is only looked at.
    static TextWriter* discarding(TextSink* sink = nullptr);

    void put(char c) {
        if (c == '\n') {
            put_raw('\r');
        }
        put_raw(c);
    }
    void write(std::string_view text) {
        // Most texts are a template line or a name: copied here, one by one.
        if (text.size() <= short_text && static_cast<std::size_t>(end_ - pos_) >= 2 * short_text) {
            for (char c : text) {
                if (c == '\n') {
                    *pos_++ = '\r';
                }
                *pos_++ = c;
            }
            return;
        }
        write_long(text);
    }
    // Writes a piece of a line: a text that holds a newline at most as its
    // last character (what a line read delivers, or one built line).
    void write_piece(std::string_view piece) {
        const bool ends_line = !piece.empty() && piece.back() == '\n';
        const std::size_t plain = piece.size() - (ends_line ? 1 : 0);
        if (static_cast<std::size_t>(end_ - pos_) < plain + 2) {
            drain();
        }
        if (static_cast<std::size_t>(end_ - pos_) < plain + 2) {
            write_long(piece);  // longer than the whole buffer
            return;
        }
        std::memcpy(pos_, piece.data(), plain);
        pos_ += plain;
        if (ends_line) {
            *pos_++ = '\r';
            *pos_++ = '\n';
        }
    }

    // Writes bytes exactly as they are, newlines included.
    void write_bytes(const char* bytes, std::size_t count) {
        if (static_cast<std::size_t>(end_ - pos_) < count) {
            write_bytes_long(bytes, count);
            return;
        }
        byte_scan::copy_short(pos_, bytes, count);
        pos_ += count;
    }
    void write_bytes(std::string_view bytes) { write_bytes(bytes.data(), bytes.size()); }
    // The same, but a large stretch goes out directly even where the buffer
    // has room for it: it is not copied on the way.
    void write_bytes_through(const char* bytes, std::size_t count) {
        if (count >= direct_write) {
            write_bytes_long(bytes, count);
            return;
        }
        write_bytes(bytes, count);
    }
    // Room for `count` bytes (at most the buffer's size) to be put directly;
    // commit() then takes the end of what was put there.
    char* reserve(std::size_t count) {
        if (static_cast<std::size_t>(end_ - pos_) < count) {
            drain();
        }
        return pos_;
    }
    void commit(char* end) { pos_ = end; }
    // Whether `count` bytes can be put at position() without a reserve().
    bool has_room(std::size_t count) const { return static_cast<std::size_t>(end_ - pos_) >= count; }
    char* position() { return pos_; }
    static constexpr std::size_t buffer_size = 1 << 16;

    // Writes the first `count` (at most 16) of 16 readable bytes: one fixed
    // copy instead of a call for a short line.
    void write_from16(const char* sixteen, std::size_t count) {
        if (end_ - pos_ < 16) {
            drain();
        }
        std::memcpy(pos_, sixteen, 16);
        pos_ += count;
    }

    template <class... Args>
    void print(CheckedFormat<Args...> format, const Args&... args) {
        const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
        format_into(*this, format.get(), list);
    }

    // How many bytes have been written so far, buffered ones included: where
    // the next byte will stand in the file.
    std::uint64_t offset() const { return handed_on_ + static_cast<std::uint64_t>(pos_ - buffer_); }

    // Flushes what is buffered; false when anything written so far was lost.
    bool flush();
    // Flushes and closes the file; false when anything written was lost.
    bool close();

    // The bytes written, for a writer made on memory; what is still buffered
    // is taken in first.
    const std::string& contents() {
        drain();
        return memory_;
    }

private:
    explicit TextWriter(std::FILE* file);
    void put_raw(char c) {
        if (pos_ == end_) {
            drain();
        }
        *pos_++ = c;
    }
    void drain();
    void write_long(std::string_view text);
    void write_bytes_long(const char* bytes, std::size_t count);
    static constexpr std::size_t short_text = 16;
    // A stretch this long goes out without passing through the buffer.
    static constexpr std::size_t direct_write = buffer_size / 4;

    std::FILE* file_ = nullptr;
    std::string memory_;
    char* buffer_ = nullptr;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    // Bytes passed on from the buffer (or around it) so far.
    std::uint64_t handed_on_ = 0;
    bool failed_ = false;
    bool discarding_ = false;
    TextSink* sink_ = nullptr;
};

}  // namespace quillet
