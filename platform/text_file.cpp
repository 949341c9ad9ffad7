#include "text_file.h"

#include <sys/stat.h>

#include <cstring>

namespace quillet {

namespace {

constexpr char carriage_return = '\r';
constexpr char end_of_file_mark = 26;  // Ctrl-Z

bool is_directory(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---- reading ----

TextReader::TextReader(std::string_view memory) : memory_(memory) {
    raw_pos_ = memory_.data();
    raw_end_ = memory_.data() + memory_.size();
}

TextReader::TextReader(std::FILE* file) : file_(file), raw_(new char[raw_size]) {
    raw_pos_ = raw_;
    raw_end_ = raw_;
}

TextReader::~TextReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    delete[] raw_;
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

bool TextReader::refill() {
    if (ended_ || file_ == nullptr) {
        return false;
    }
    std::size_t got = std::fread(raw_, 1, raw_size, file_);
    raw_pos_ = raw_;
    raw_end_ = raw_ + got;
    return got != 0;
}

int TextReader::next_char() {
    for (;;) {
        if (ended_) {
            return -1;
        }
        if (raw_pos_ == raw_end_ && !refill()) {
            ended_ = true;
            return -1;
        }
        char c = *raw_pos_++;
        if (c == carriage_return) {
            continue;
        }
        if (c == end_of_file_mark) {
            ended_ = true;
            return -1;
        }
        return static_cast<unsigned char>(c);
    }
}

int TextReader::read_block(char* dest, int max) {
    int count = 0;
    while (count < max && !ended_) {
        if (raw_pos_ == raw_end_ && !refill()) {
            ended_ = true;
            break;
        }
        // Copy the longest stretch that needs no translation at once.
        std::size_t room = static_cast<std::size_t>(max - count);
        std::size_t available = static_cast<std::size_t>(raw_end_ - raw_pos_);
        std::size_t span = available < room ? available : room;
        std::size_t plain = 0;
        while (plain < span && raw_pos_[plain] != carriage_return && raw_pos_[plain] != end_of_file_mark) {
            ++plain;
        }
        std::memcpy(dest + count, raw_pos_, plain);
        count += static_cast<int>(plain);
        raw_pos_ += plain;
        if (plain < span) {
            if (*raw_pos_ == end_of_file_mark) {
                ended_ = true;
                break;
            }
            ++raw_pos_;  // a carriage return vanishes
        }
    }
    return count;
}

bool TextReader::read_line(char* dest, int size) {
    int count = 0;
    while (count < size - 1) {
        int c = next_char();
        if (c < 0) {
            break;
        }
        dest[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    dest[count] = '\0';
    return count > 0;
}

// ---- writing ----

TextWriter::TextWriter() : buffer_(new char[buffer_size]) {
    pos_ = buffer_;
    end_ = buffer_ + buffer_size;
}

TextWriter::TextWriter(std::FILE* file) : TextWriter() { file_ = file; }

TextWriter::~TextWriter() {
    close();
    delete[] buffer_;
}

TextWriter* TextWriter::create(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // this class buffers itself
    return new TextWriter(file);
}

void TextWriter::write(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = found != nullptr ? static_cast<const char*>(found) : end;
        while (p != stop) {
            std::size_t room = static_cast<std::size_t>(end_ - pos_);
            std::size_t want = static_cast<std::size_t>(stop - p);
            std::size_t n = want < room ? want : room;
            std::memcpy(pos_, p, n);
            pos_ += n;
            p += n;
            if (pos_ == end_) {
                drain();
            }
        }
        if (p != end) {
            put('\n');
            ++p;
        }
    }
}

void TextWriter::write_cstr(const char* text) { write(std::string_view(text, std::strlen(text))); }

void TextWriter::drain() {
    std::size_t n = static_cast<std::size_t>(pos_ - buffer_);
    if (n != 0) {
        if (file_ != nullptr) {
            if (!failed_ && std::fwrite(buffer_, 1, n, file_) != n) {
                failed_ = true;
            }
        } else {
            memory_.append(buffer_, n);
        }
    }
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
        file_ = nullptr;
    }
    return !failed_;
}

}  // namespace quillet
