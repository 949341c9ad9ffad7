// The push/pop filter over large blocks of the input's bytes.  Pieces (a
// line, or 255 characters of a longer one) are only taken apart around the
// places where "push\tacc" stands; everything between is copied as it is.
//
// A block is copied that way when its bytes need no text-mode translation
// beyond the line ends: no zero byte, and either every line ending in CR LF
// (the temporary file, copied byte for byte) or no CR at all (a library
// written with bare newlines, which gain their CR on writing).  Any other
// block goes through the line path.  Blocks end behind a newline, so that
// every block begins a line and pieces never straddle two blocks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "output_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

constexpr char end_of_file_mark = 26;  // Ctrl-Z
constexpr std::size_t piece_chars = PairFilter::piece_size - 1;
constexpr std::string_view push_marker = "push\tacc";

enum class BlockKind { crlf_lines, bare_newlines, mixed };

// The last `c` in [from, to), or nullptr (memrchr is not everywhere).
const char* last_byte(const char* from, const char* to, char c) {
    while (to != from) {
        if (*--to == c) {
            return to;
        }
    }
    return nullptr;
}

// Bit 7 of each byte of the result is set exactly where `word` holds `c`.
std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) {
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t x = word ^ (0x0101010101010101ULL * c);
    return ~(((x & low7) + low7) | x | low7);
}

BlockKind classify(const char* begin, const char* end) {
    // CR positions shifted one place on must be exactly the newline positions.
    std::uint64_t unpaired = 0;
    std::uint64_t any_cr = 0;
    std::uint64_t any_zero = 0;
    const char* p = begin;
#if defined(__SSE2__)
    unsigned carry = 0;
    const __m128i cr16 = _mm_set1_epi8('\r');
    const __m128i lf16 = _mm_set1_epi8('\n');
    const __m128i zero16 = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr16)));
        const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf16)));
        any_zero |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero16)));
        unpaired |= (lf ^ ((cr << 1) | carry)) & 0xffffu;
        any_cr |= cr;
        carry = cr >> 15;
    }
    std::uint64_t carry_word = static_cast<std::uint64_t>(carry) << 63;
#else
    std::uint64_t carry_word = 0;
#endif
    for (; p < end; p += 8) {
        std::uint64_t word = 0x5858585858585858ULL;  // 'X' pads the tail
        std::memcpy(&word, p, end - p < 8 ? static_cast<std::size_t>(end - p) : 8);
        const std::uint64_t cr = bytes_equal(word, '\r');
        const std::uint64_t lf = bytes_equal(word, '\n');
        any_zero |= bytes_equal(word, '\0');
        unpaired |= lf ^ ((cr << 8) | (carry_word >> 56));
        any_cr |= cr;
        carry_word = cr;
    }
    // A CR as the very last byte has no newline behind it.
    unpaired |= carry_word >> 56;
    if (any_zero != 0) {
        return BlockKind::mixed;
    }
    if (unpaired == 0) {
        return BlockKind::crlf_lines;
    }
    return any_cr == 0 ? BlockKind::bare_newlines : BlockKind::mixed;
}

// The first place in [from, end) where `marker` (at least two characters)
// stands, or nullptr.  Sixteen places are tried at once by comparing the
// marker's first and last characters; only where both agree is it compared
// whole.
const char* find_marker(const char* from, const char* end, std::string_view marker) {
    const std::size_t span = marker.size() - 1;
    const char* p = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(marker.front());
    const __m128i last = _mm_set1_epi8(marker.back());
    while (end - p >= static_cast<std::ptrdiff_t>(16 + span)) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + span));
        auto both = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (both != 0) {
            const char* candidate = p + __builtin_ctz(both);
            if (std::memcmp(candidate + 1, marker.data() + 1, span - 1) == 0) {
                return candidate;
            }
            both &= both - 1;
        }
        p += 16;
    }
#endif
    for (; end - p >= static_cast<std::ptrdiff_t>(marker.size()); ++p) {
        if (*p == marker.front() && std::memcmp(p + 1, marker.data() + 1, span) == 0) {
            return p;
        }
    }
    return nullptr;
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
            const char* match = find_marker(search, end_, push_marker);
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
                if (match + push_marker.size() > piece_stop) {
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
        const char* line_end = match + push_marker.size() + (crlf_ ? 2 : 1);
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

    // Lines are short: sixteen bytes next to the start are tried at once, twice,
    // before the library search takes over.  The loads stay inside the block.
    const char* first_newline(const char* from, const char* to) const {
#if defined(__SSE2__)
        for (int probe = 0; probe < 2 && end_ - from >= 16; ++probe) {
            auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), _mm_set1_epi8('\n'))));
            if (found != 0) {
                const char* nl = from + __builtin_ctz(found);
                return nl < to ? nl : nullptr;
            }
            if (to - from <= 16) {
                return nullptr;
            }
            from += 16;
        }
#endif
        return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
    }
    const char* last_newline(const char* from, const char* to) const {
#if defined(__SSE2__)
        if (to - block_begin_ >= 16) {
            auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(to - 16)), _mm_set1_epi8('\n'))));
            if (found != 0) {
                const char* nl = to - 16 + (31 - __builtin_clz(found));
                return nl >= from ? nl : nullptr;
            }
            if (to - from <= 16) {
                return nullptr;
            }
            to -= 16;
        }
#endif
        return last_byte(from, to, '\n');
    }
    // Whether the piece [from, to) holds "pop\tacc".
    bool holds_pop(const char* from, const char* to) const {
#if defined(__SSE2__)
        // "pop\tacc" starts at one of the first 16 places of a short piece:
        // its 'p' and its last 'c' are compared for all of them at once.
        if (to - from <= 16 + 6 && end_ - from >= 16 + 6) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 6));
            auto both = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('p')), _mm_cmpeq_epi8(last, _mm_set1_epi8('c')))));
            const std::ptrdiff_t places = to - from - 6;
            both &= places <= 0 ? 0U : (places >= 16 ? 0xffffU : (1U << places) - 1);
            while (both != 0) {
                const char* candidate = from + __builtin_ctz(both);
                if (std::memcmp(candidate + 1, "op\tac", 5) == 0) {
                    return true;
                }
                both &= both - 1;
            }
            return false;
        }
#endif
        return PairFilter::holds_pop(text(from, to));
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
