// Searches over bytes a word (8 bytes) or sixteen bytes at a time, for the
// copies that move large stretches of text: the output filter's block copy
// and the text writer; and the short copies and loads of names and numbers.  Each gives exactly what the plain loop described in
// its comment gives; byte_scan_test holds them to it.  Where a search may
// load bytes beyond the range it answers for, the caller names how far the
// memory may be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet::byte_scan {

// Bit 7 of each byte of the result is set exactly where `word` holds `c`,
// and no other bit is set.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) {
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t x = word ^ (0x0101010101010101ULL * c);
    return ~(((x & low7) + low7) | x | low7);
}

// Copies `count` bytes from `from` to `to` (which do not overlap).  Up to 16
// bytes go as two loads and two stores that may overlap each other, instead
// of a library call: most copies are names and numbers of a few characters.
inline void copy_short(char* to, const char* from, std::size_t count) {
    if (count >= 8) {
        if (count > 16) {
            std::memcpy(to, from, count);
            return;
        }
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count != 0) {
        // 1 to 3 bytes: the first, the middle and the last
        const char first = from[0];
        const char middle = from[count / 2];
        const char last = from[count - 1];
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
}

// The `count` (at most 8) bytes at `from` as a word, byte i in bits 8i to
// 8i + 7, the rest zero; no byte beyond them is read.  Put together in registers: bytes stored separately and
// loaded as one word would stall the load.
inline std::uint64_t load_short(const char* from, std::size_t count) {
    if (count >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        // The tail's bytes overlap the head's where count < 8: they are the same bytes.
        return head | (static_cast<std::uint64_t>(tail) << (8 * (count - 4)));
    }
    if (count == 0) {
        return 0;
    }
    const auto first = static_cast<std::uint64_t>(static_cast<unsigned char>(from[0]));
    const auto middle = static_cast<std::uint64_t>(static_cast<unsigned char>(from[count / 2]));
    const auto last = static_cast<std::uint64_t>(static_cast<unsigned char>(from[count - 1]));
    return first | (middle << (8 * (count / 2))) | (last << (8 * (count - 1)));
}

// The last `c` in [from, to), or nullptr (memrchr is not everywhere).
inline const char* last_byte(const char* from, const char* to, char c) {
    while (to != from) {
        if (*--to == c) {
            return to;
        }
    }
    return nullptr;
}

// What a stretch holds of the bytes that text mode treats apart.
struct LineEnds {
    bool zero = false;      // a zero byte
    bool cr = false;        // a carriage return
    bool unpaired = false;  // a CR not followed by LF, or an LF not preceded by CR
};

inline LineEnds scan_line_ends(const char* begin, const char* end) {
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
    return {any_zero != 0, any_cr != 0, unpaired != 0};
}

// Whether [begin, end) holds no zero byte and every CR is followed by an LF
// and every LF preceded by a CR: scan_line_ends finding neither a zero nor
// an unpaired line end, the usual answer for the compiler's own temporary
// file, found with fewer steps.  Each newline position is compared with the
// byte before it, loaded one place earlier.
inline bool crlf_lines_only(const char* begin, const char* end) {
    if (begin == end) {
        return true;
    }
    if (*begin == '\n' || *begin == '\0' || end[-1] == '\r') {
        return false;
    }
    const char* p = begin + 1;
#if defined(__SSE2__)
    const __m128i cr16 = _mm_set1_epi8('\r');
    const __m128i lf16 = _mm_set1_epi8('\n');
    const __m128i zero16 = _mm_setzero_si128();
    __m128i faults = _mm_setzero_si128();
    auto look_at = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
        const __m128i unpaired = _mm_xor_si128(_mm_cmpeq_epi8(v, lf16), _mm_cmpeq_epi8(before, cr16));
        faults = _mm_or_si128(faults, _mm_or_si128(unpaired, _mm_cmpeq_epi8(v, zero16)));
    };
    // 128 bytes at a time, so that a block of another kind shows it early.
    for (; end - p >= 128; p += 128) {
        for (int i = 0; i < 128; i += 16) {
            look_at(p + i);
        }
        if (_mm_movemask_epi8(faults) != 0) {
            return false;
        }
    }
    for (; end - p >= 16; p += 16) {
        look_at(p);
    }
    if (_mm_movemask_epi8(faults) != 0) {
        return false;
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\0' || (*p == '\n') != (p[-1] == '\r')) {
            return false;
        }
    }
    return true;
}

// What one pass over a line of foreign text finds: a byte that text mode
// treats apart (a zero, CR, newline or Ctrl-Z), and whether a tab followed
// by "acc" stands in it, as in "push\tacc" and "pop\tacc".  Sixteen places
// are looked at at once.
struct ForeignLineFacts {
    bool text_mode_byte = false;
    bool tab_acc = false;
};

inline ForeignLineFacts scan_foreign_line(const char* from, const char* to) {
    ForeignLineFacts facts;
    const char* p = from;
#if defined(__SSE2__)
    __m128i special = _mm_setzero_si128();
    __m128i tab_acc = _mm_setzero_si128();
    for (; to - p >= 19; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
        special = _mm_or_si128(special, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\x1a')))));
        // "\tacc": a tab, an 'a' behind it and a 'c' two further on (the
        // other 'c' is checked where this finds anything)
        tab_acc = _mm_or_si128(tab_acc, _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                                    _mm_cmpeq_epi8(v1, _mm_set1_epi8('a'))),
                                                      _mm_cmpeq_epi8(v3, _mm_set1_epi8('c'))));
    }
    facts.text_mode_byte = _mm_movemask_epi8(special) != 0;
    facts.tab_acc = _mm_movemask_epi8(tab_acc) != 0;
#endif
    for (const char* q = p; q != to; ++q) {
        if (*q == '\0' || *q == '\r' || *q == '\n' || *q == '\x1a') {
            facts.text_mode_byte = true;
        }
    }
    for (const char* q = p; to - q >= 4; ++q) {
        if (q[0] == '\t' && q[1] == 'a' && q[2] == 'c' && q[3] == 'c') {
            facts.tab_acc = true;
        }
    }
    return facts;
}

// The first place in [from, end) where `marker` (at least two characters)
// stands whole, or nullptr.  Sixteen places are tried at once by comparing
// the marker's first and last characters; only where both agree is it
// compared whole.
inline const char* find_marker(const char* from, const char* end, std::string_view marker) {
    const std::size_t span = marker.size() - 1;
    const char* p = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(marker.front());
    const __m128i last = _mm_set1_epi8(marker.back());
    while (end - p >= static_cast<std::ptrdiff_t>(16 + span)) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + span));
        auto both = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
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

// The first newline in [from, to), or nullptr; bytes up to `readable_end`
// (not before `to`) may be loaded.  Lines are short: sixteen bytes next to
// the start are tried at once, twice, before the library search takes over.
inline const char* first_newline(const char* from, const char* to, const char* readable_end) {
#if defined(__SSE2__)
    for (int probe = 0; probe < 2 && readable_end - from >= 16; ++probe) {
        auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), _mm_set1_epi8('\n'))));
        if (found != 0) {
            const char* nl = from + __builtin_ctz(found);
            return nl < to ? nl : nullptr;
        }
        if (to - from <= 16) {
            return nullptr;
        }
        from += 16;
    }
#else
    (void)readable_end;
#endif
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
}

// The last newline in [from, to), or nullptr; bytes from `readable_begin`
// (not after `from`) on may be loaded.
inline const char* last_newline(const char* from, const char* to, const char* readable_begin) {
#if defined(__SSE2__)
    if (to - readable_begin >= 16) {
        auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to - 16)), _mm_set1_epi8('\n'))));
        if (found != 0) {
            const char* nl = to - 16 + (31 - __builtin_clz(found));
            return nl >= from ? nl : nullptr;
        }
        if (to - from <= 16) {
            return nullptr;
        }
        to -= 16;
    }
#else
    (void)readable_begin;
#endif
    return last_byte(from, to, '\n');
}

// Whether `marker` (at least two characters) stands whole in [from, to);
// bytes up to `readable_end` (not before `to`) may be loaded.  A short
// stretch has all its places tried at once.
inline bool holds_marker(const char* from, const char* to, const char* readable_end, std::string_view marker) {
#if defined(__SSE2__)
    const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(marker.size()) - 1;
    if (to - from <= 16 + span && readable_end - from >= 16 + span) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + span));
        auto both = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(first, _mm_set1_epi8(marker.front())), _mm_cmpeq_epi8(last, _mm_set1_epi8(marker.back())))));
        const std::ptrdiff_t places = to - from - span;
        both &= places <= 0 ? 0U : (places >= 16 ? 0xffffU : (1U << places) - 1);
        while (both != 0) {
            const char* candidate = from + __builtin_ctz(both);
            if (std::memcmp(candidate + 1, marker.data() + 1, static_cast<std::size_t>(span - 1)) == 0) {
                return true;
            }
            both &= both - 1;
        }
        return false;
    }
#else
    (void)readable_end;
#endif
    return std::string_view(from, static_cast<std::size_t>(to - from)).find(marker) != std::string_view::npos;
}

}  // namespace quillet::byte_scan
