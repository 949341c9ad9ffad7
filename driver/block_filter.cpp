// The push/pop filter over large blocks of the input's bytes.  Pieces (a
// line, or 255 characters of a longer one) are only taken apart around the
// places where "push\tacc" stands; everything between is copied as it is.
//
// A block is copied that way when its bytes need no text-mode translation
// beyond the line ends: no zero byte, and either every line ending in CR LF
// (the temporary file, copied byte for byte) or no CR at all (a library
// written with bare newlines, which gain their CR on writing).  Any other
// block goes through the line path.  Blocks end behind a newline, so that
// every block begins a line and pieces never straddle two blocks.  The
// searches over the bytes themselves are byte_scan.h's.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "byte_scan.h"
#include "output_filter.h"

namespace quillet {

namespace {

using byte_scan::last_byte;

constexpr std::size_t piece_chars = PairFilter::piece_size - 1;

enum class BlockKind { crlf_lines, bare_newlines, mixed };

BlockKind classify(const char* begin, const char* end) {
    if (byte_scan::crlf_lines_only(begin, end)) {
        return BlockKind::crlf_lines;
    }
    const byte_scan::LineEnds ends = byte_scan::scan_line_ends(begin, end);
    if (ends.zero) {
        return BlockKind::mixed;
    }
    if (!ends.unpaired) {
        return BlockKind::crlf_lines;
    }
    return ends.cr ? BlockKind::mixed : BlockKind::bare_newlines;
}

// Copies one block that classify() accepted.
class BlockCopy {
public:
    BlockCopy(const char* begin, const char* end, BlockKind kind, PairFilter& pairs, TextWriter& out)
        : block_begin_(begin),
          end_(end),
          crlf_(kind == BlockKind::crlf_lines),
          pairs_(pairs),
          out_(out),
          unwritten_(begin),
          pos_(begin) {}

    void run() {
        const char* search = pos_;
        if (pairs_.holding() && pos_ != end_) {
            // The first piece of this block is the partner of a push held from before.
            const char* partner_end = piece_end(pos_);
            if (holds_pop(pos_, partner_end)) {
                pairs_.drop_held();
                unwritten_ = partner_end;
            } else {
                pairs_.write_held();
            }
            advance(pos_, column_, partner_end);
            search = pos_;
        }
        while (search != end_) {
            const char* match = byte_scan::find_marker(search, end_, PairFilter::push_text);
            if (match == nullptr) {
                break;
            }
            const char* piece_begin = nullptr;
            const char* piece_stop = nullptr;
            std::size_t piece_column = 0;
            if (!own_push_line(match, piece_begin, piece_stop)) {
                // The piece that holds the match: from the last line start, or
                // from pos_ (a piece boundary) when no newline lies between.
                const char* base = pos_;
                std::size_t base_column = column_;
                if (const char* nl = last_newline(pos_, match)) {
                    base = nl + 1;
                    base_column = 0;
                }
                const std::size_t column = base_column + static_cast<std::size_t>(match - base);
                piece_column = column - column % piece_chars;
                piece_begin = base + (piece_column - base_column);
                piece_stop = piece_end(piece_begin);
                if (match + PairFilter::push_text.size() > piece_stop) {
                    search = match + 1;  // cut by a piece boundary: no marker
                    continue;
                }
            }
            const char* after = piece_begin;
            std::size_t after_column = piece_column;
            advance(after, after_column, piece_stop);
            if (after == end_) {
                emit(unwritten_, piece_begin);
                pairs_.hold(translated(piece_begin, piece_stop));
                unwritten_ = end_;
                return;
            }
            const char* partner_end = own_pop_line(after);
            bool pair = partner_end != nullptr;
            if (!pair) {
                partner_end = piece_end(after);
                pair = holds_pop(after, partner_end);
            }
            if (pair) {
                emit(unwritten_, piece_begin);
                unwritten_ = partner_end;
            }
            advance(after, after_column, partner_end);
            pos_ = after;
            column_ = after_column;
            search = pos_;
        }
        emit(unwritten_, end_);
        unwritten_ = end_;
    }

private:
    // The code generator's own "\tpush\tacc" line, a whole line and piece
    // of its own, recognised without searching for its ends.
    bool own_push_line(const char* match, const char*& piece_begin, const char*& piece_stop) const {
        const char* line_end = match + PairFilter::push_text.size() + (crlf_ ? 2 : 1);
        if (match - pos_ < 2 || match[-1] != '\t' || match[-2] != '\n' || line_end > end_ || line_end[-1] != '\n' ||
            (crlf_ && line_end[-2] != '\r')) {
            return false;
        }
        piece_begin = match - 1;
        piece_stop = line_end;
        return true;
    }

    // The end of the generator's own "\tpop\tacc" line when one begins at
    // `from`, the start of a line, else nullptr.
    const char* own_pop_line(const char* from) const {
        constexpr std::string_view line = "\tpop\tacc\r\n";
        const std::size_t length = crlf_ ? line.size() : line.size() - 1;
        if (static_cast<std::size_t>(end_ - from) < length || std::memcmp(from, line.data(), 8) != 0) {
            return nullptr;
        }
        const bool ends = crlf_ ? from[8] == '\r' && from[9] == '\n' : from[8] == '\n';
        return ends ? from + length : nullptr;
    }

    static std::string_view text(const char* from, const char* to) {
        return std::string_view(from, static_cast<std::size_t>(to - from));
    }

    // The end of the piece that begins at `from`: behind its newline, or 255
    // characters on (a CR before the newline is not one of them).
    const char* piece_end(const char* from) const {
        const std::size_t left = static_cast<std::size_t>(end_ - from);
        const std::size_t window = piece_chars + (crlf_ ? 1 : 0);
        if (const char* nl = first_newline(from, from + (left < window ? left : window))) {
            return nl + 1;
        }
        return left < piece_chars ? end_ : from + piece_chars;
    }

    const char* first_newline(const char* from, const char* to) const {
        return byte_scan::first_newline(from, to, end_);
    }
    const char* last_newline(const char* from, const char* to) const {
        return byte_scan::last_newline(from, to, block_begin_);
    }
    // Whether the piece [from, to) holds the pop of a pair.
    bool holds_pop(const char* from, const char* to) const {
        return byte_scan::holds_marker(from, to, end_, PairFilter::pop_text);
    }

    static void advance(const char*& at, std::size_t& column, const char* piece_stop) {
        column = piece_stop[-1] == '\n' ? 0 : column + piece_chars;
        at = piece_stop;
    }

    // The piece as the text-mode reader delivers it.
    std::string_view translated(const char* from, const char* to) const {
        if (crlf_ && to - from >= 2 && to[-1] == '\n') {
            held_.assign(from, static_cast<std::size_t>(to - from - 2));
            held_.push_back('\n');
            return held_;
        }
        return text(from, to);
    }

    void emit(const char* from, const char* to) {
        if (from == to) {
            return;
        }
        if (crlf_) {
            out_.write_bytes(from, static_cast<std::size_t>(to - from));
        } else {
            out_.write(text(from, to));
        }
    }

    const char* block_begin_;
    const char* end_;
    bool crlf_;
    PairFilter& pairs_;
    TextWriter& out_;
    // What lies before unwritten_ has been written or dropped; the pieces
    // before pos_ have been looked at.  pos_ is a piece boundary at column_
    // of its line.
    const char* unwritten_;
    const char* pos_;
    std::size_t column_ = 0;
    mutable std::string held_;
};

void copy_block(const char* begin, const char* end, PairFilter& pairs, TextWriter& out) {
    const BlockKind kind = classify(begin, end);
    if (kind == BlockKind::mixed) {
        TextReader lines(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        char piece[PairFilter::piece_size];
        int length = 0;
        while (lines.read_line(piece, PairFilter::piece_size, &length) != 0) {
            pairs.piece(std::string_view(piece, static_cast<std::size_t>(length)));
        }
        return;
    }
    BlockCopy(begin, end, kind, pairs, out).run();
}

}  // namespace

void copy_filtered(TextReader& code_stream, TextWriter& asm_stream) {
    std::size_t capacity = std::size_t{1} << 16;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t have = 0;
    bool ended = false;
    PairFilter pairs(asm_stream);
    while (!ended || have != 0) {
        if (!ended) {
            const std::size_t got = code_stream.read_bytes(buffer.get() + have, capacity - have);
            if (got == 0) {
                ended = true;
            } else if (const void* mark = std::memchr(buffer.get() + have, end_of_file_mark, got)) {
                have = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer.get());
                ended = true;
            } else {
                have += got;
            }
        }
        std::size_t cut = have;
        if (!ended) {
            const char* nl = last_byte(buffer.get(), buffer.get() + have, '\n');
            if (nl == nullptr) {
                if (have == capacity) {
                    // A line longer than the block: the block grows to hold it.
                    std::unique_ptr<char[]> larger(new char[capacity * 2]);
                    std::memcpy(larger.get(), buffer.get(), have);
                    buffer.swap(larger);
                    capacity *= 2;
                }
                continue;
            }
            cut = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer.get()) + 1;
        }
        copy_block(buffer.get(), buffer.get() + cut, pairs, asm_stream);
        std::memmove(buffer.get(), buffer.get() + cut, have - cut);
        have -= cut;
    }
    pairs.finish();
}

}  // namespace quillet
