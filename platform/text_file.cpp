/*
 * Reading pulls raw chunks of up to 65536 bytes into one buffer, translates each in place and
 * hands the result out through a pair of cursors that the block and line reads share, so those two
 * can be mixed. The raw byte read goes around that buffer. Writing gathers bytes in a buffer of
 * the same size and passes them on to a file, a string or an optional sink, depending on how the
 * writer was made. A failed write is remembered and shows in the result of later flushes and of
 * the close.
 */
#include "text_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "byte_scan.h"

namespace quillet {

namespace {

constexpr char carriage_return = '\r';

// When fstat fails the answer is false, and the file is then read like an ordinary one.
bool is_directory(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---- reading ----

TextReader::TextReader(std::string_view memory) : memory_(memory) {}

TextReader::TextReader(std::FILE* file) : file_(file) {}

TextReader::~TextReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    delete[] buffer_;
}

TextReader* TextReader::open(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // A directory opens on POSIX systems but has no text to read; DOS refuses it.
    if (is_directory(file)) {
        std::fclose(file);
        return nullptr;
    }
    return new TextReader(file);
}

// Takes the next chunk of bytes and translates it as a whole: carriage
// returns are removed, and a Ctrl-Z cuts the chunk and ends the input.
bool TextReader::refill() {
    if (ended_) {
        return false;
    }
    // Allocated on the first refill, so a reader used only through read_bytes() has no buffer; the
    // destructor's delete[] accepts the null pointer.
    if (buffer_ == nullptr) {
        buffer_ = new char[buffer_size];
    }
    std::size_t got = 0;
    if (file_ != nullptr) {
        got = std::fread(buffer_, 1, buffer_size, file_);
    } else {
        got = memory_.size() < buffer_size ? memory_.size() : buffer_size;
        if (got != 0) {  // an empty view may have no data at all
            std::memcpy(buffer_, memory_.data(), got);
            memory_.remove_prefix(got);
        }
    }
    // The bytes a, b, Ctrl-Z, c shrink got to 2. The text ahead of the mark is still delivered;
    // ended_ only stops the next refill.
    if (const void* mark = std::memchr(buffer_, end_of_file_mark, got)) {
        got = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_);
        ended_ = true;
    }
    char* kept = buffer_;
    const char* p = buffer_;
    const char* end = buffer_ + got;
    while (p != end) {
        const void* found = std::memchr(p, carriage_return, static_cast<std::size_t>(end - p));
        const char* stretch_end = found != nullptr ? static_cast<const char*>(found) : end;
        std::size_t n = static_cast<std::size_t>(stretch_end - p);
        // Until the first carriage return, kept equals p and nothing has to move. After it each
        // stretch slides down over the gap: in a, CR, LF, b the stretch LF, b moves from index 2
        // to 1, leaving three characters. Source and destination can overlap, hence memmove.
        if (kept != p) {
            std::memmove(kept, p, n);
        }
        kept += n;
        p = stretch_end == end ? end : stretch_end + 1;
    }
    text_pos_ = buffer_;
    text_end_ = kept;
    zero_in_buffer_ = std::memchr(buffer_, '\0', static_cast<std::size_t>(kept - buffer_)) != nullptr;
    // Holds at the end of the input, after a read that delivered nothing, and when Ctrl-Z is the
    // chunk's first byte.
    if (got == 0) {
        ended_ = true;
    }
    // A chunk of nothing but carriage returns leaves no text although the input goes on, so the
    // next chunk is tried; an empty one sets ended_ and stops the recursion.
    return text_pos_ != text_end_ || refill();
}

int TextReader::read_block(char* dest, int max) {
    int count = 0;
    while (count < max) {
        if (text_pos_ == text_end_ && !refill()) {
            break;
        }
        std::size_t n = static_cast<std::size_t>(text_end_ - text_pos_);
        if (n > static_cast<std::size_t>(max - count)) {
            n = static_cast<std::size_t>(max - count);
        }
        std::memcpy(dest + count, text_pos_, n);
        text_pos_ += n;
        count += static_cast<int>(n);
    }
    return count;
}

int TextReader::read_line(char* dest, int size, int* text_length) {
    int count = 0;
    bool zero_possible = false;
    while (count < size - 1) {
        if (text_pos_ == text_end_ && !refill()) {
            break;
        }
        // Kept across chunks, because one line can span two of them. The zero byte may lie outside
        // this line; strlen then still finds the right length, and is skipped when no chunk used
        // held one.
        zero_possible = zero_possible || zero_in_buffer_;
        std::size_t span = static_cast<std::size_t>(text_end_ - text_pos_);
        if (span > static_cast<std::size_t>(size - 1 - count)) {
            span = static_cast<std::size_t>(size - 1 - count);
        }
        const void* newline = std::memchr(text_pos_, '\n', span);
        std::size_t n = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - text_pos_) + 1
                                           : span;
        std::memcpy(dest + count, text_pos_, n);
        text_pos_ += n;
        count += static_cast<int>(n);
        if (newline != nullptr) {
            break;
        }
    }
    // Stored even when nothing was read, so size must be at least 1.
    dest[count] = '\0';
    if (text_length != nullptr) {
        *text_length = zero_possible ? static_cast<int>(std::strlen(dest)) : count;
    }
    return count;
}

std::size_t TextReader::read_bytes(char* dest, std::size_t max) {
    if (file_ != nullptr) {
        return std::fread(dest, 1, max, file_);
    }
    std::size_t n = memory_.size() < max ? memory_.size() : max;
    if (n != 0) {
        std::memcpy(dest, memory_.data(), n);
        memory_.remove_prefix(n);
    }
    return n;
}

// ---- writing ----

TextWriter::TextWriter() : buffer_(new char[buffer_size]) {
    pos_ = buffer_;
    end_ = buffer_ + buffer_size;
}

TextWriter::TextWriter(std::FILE* file) : TextWriter() { file_ = file; }

TextWriter::~TextWriter() {
    // Must come before the buffer is freed, since closing still drains it.
    close();
    delete[] buffer_;
}

TextWriter* TextWriter::discarding(TextSink* sink) {
    auto* writer = new TextWriter();
    writer->discarding_ = true;
    writer->sink_ = sink;
    return writer;
}

TextWriter* TextWriter::create(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return nullptr;
    }
    // Has to precede any other operation on the stream.
    std::setvbuf(file, nullptr, _IONBF, 0);  // this class buffers itself
    return new TextWriter(file);
}

void TextWriter::write_long(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        // Each character takes at most two places (a newline becomes CR LF).
        std::size_t room = static_cast<std::size_t>(end_ - pos_) / 2;
        // With one free byte room is 0, as a newline would not fit; draining then gives room for
        // 32768 characters.
        if (room == 0) {
            drain();
            continue;
        }
        const char* stop = static_cast<std::size_t>(end - p) < room ? end : p + room;
        // Eight characters at a time while they hold no newline.
        while (stop - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            std::uint64_t found = byte_scan::bytes_equal(word, '\n');
            if (found == 0) {
                std::memcpy(pos_, &word, 8);
                pos_ += 8;
                p += 8;
                continue;
            }
            // The whole word goes down; only the part before the newline counts.
            auto plain = static_cast<std::size_t>(__builtin_ctzll(found) / 8);
            // At least 16 bytes are free here, so storing all eight stays in bounds. For
            // "abc\ndefg" plain is 3: CR LF overwrites the stored newline and d, and p moves on by
            // 4 to read d again.
            std::memcpy(pos_, &word, 8);
            pos_ += plain;
            *pos_++ = '\r';
            *pos_++ = '\n';
            p += plain + 1;
        }
        for (; p != stop; ++p) {
            if (*p == '\n') {
                *pos_++ = '\r';
            }
            *pos_++ = *p;
        }
    }
}

void TextWriter::write_bytes_long(const char* bytes, std::size_t count) {
    if (count >= direct_write) {
        // A large stretch goes out directly rather than through the buffer.
        drain();
        // Counted even after a failure, so offset() keeps advancing as if the bytes had arrived.
        handed_on_ += count;
        if (file_ != nullptr) {
            if (!failed_ && std::fwrite(bytes, 1, count, file_) != count) {
                failed_ = true;
            }
        } else if (!discarding_) {
            memory_.append(bytes, count);
        } else if (sink_ != nullptr) {
            sink_->take(std::string_view(bytes, count));
        }
        return;
    }
    // With 100 bytes free and 300 to write, 100 fill the buffer, it is drained, and the other 200
    // start the next one.
    while (count != 0) {
        if (pos_ == end_) {
            drain();
        }
        std::size_t n = static_cast<std::size_t>(end_ - pos_);
        if (n > count) {
            n = count;
        }
        std::memcpy(pos_, bytes, n);
        pos_ += n;
        bytes += n;
        count -= n;
    }
}


void TextWriter::drain() {
    std::size_t n = static_cast<std::size_t>(pos_ - buffer_);
    handed_on_ += n;
    if (n != 0) {
        if (file_ != nullptr) {
            if (!failed_ && std::fwrite(buffer_, 1, n, file_) != n) {
                failed_ = true;
            }
        } else if (!discarding_) {
            memory_.append(buffer_, n);
        } else if (sink_ != nullptr) {
            // The view points into the buffer, which later writes overwrite, so a sink has to copy
            // what it wants to keep.
            sink_->take(std::string_view(buffer_, n));
        }
    }
    // Together with the addition to handed_on_ this leaves offset() unchanged by a drain.
    pos_ = buffer_;
}

bool TextWriter::flush() {
    drain();
    if (file_ != nullptr && std::fflush(file_) != 0) {
        failed_ = true;
    }
    return !failed_;
}

bool TextWriter::close() {
    flush();
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0) {
            failed_ = true;
        }
        // Keeps a second close, such as the destructor's, from closing the stream again.
        file_ = nullptr;
    }
    return !failed_;
}

}  // namespace quillet
