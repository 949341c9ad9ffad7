// Where the output filter will drop push/pop pairs in the code being written.
//
// The filter drops a piece holding "push\tacc" together with the piece after
// it when that one holds "pop\tacc"; the partner is never itself the start of
// a pair.  The generator knows every line it writes, so it runs that rule as
// it writes them and notes the stretches of the temporary file the filter
// would leave out: the filter then copies the rest without looking for a
// push at all.  The temporary file itself is written as before.
//
// The log counts the bytes it is told of, so that it knows where each line
// stands; the driver uses it only when that count is the size of the file
// written, that is when no line went by without the log's knowledge.
//
// Templates are classified when the compiler is compiled (LineMarkers).
// Names and numbers never hold a tab, so a line with a name in it never
// holds either text.  A line of foreign text (an ASM line, the source's base
// name) is looked at when it is written, piece by piece as the filter reads
// it; text the block copy of the filter would not pass through unchanged
// gives the log up, and the filter then scans the file as it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "byte_scan.h"

namespace quillet {

// What the pairing rule sees in a stretch of whole lines.
struct LineMarkers {
    // The first line holds "pop\tacc": the partner of a push held before.
    bool first_pops = false;
    // Its length in the file (CR LF counted as two bytes).
    std::size_t first_length = 0;
    // Whether the last line is a push held when the stretch ends, entered
    // with no push held, or entered with one (so its first line is that
    // push's partner and not looked at as a push).
    bool holds_entered_free = false;
    bool holds_after_partner = false;
    // The length of the last line in the file.
    std::size_t last_length = 0;
};

namespace pair_log_detail {

constexpr std::string_view push_text = "push\tacc";
constexpr std::string_view pop_text = "pop\tacc";

// Plain loops rather than the library's searches: these run when the
// compiler is compiled, also in a sanitizer build.
constexpr bool holds(std::string_view line, std::string_view marker) {
    for (std::size_t at = 0; at + marker.size() <= line.size(); ++at) {
        std::size_t i = 0;
        while (i < marker.size() && line[at + i] == marker[i]) {
            ++i;
        }
        if (i == marker.size()) {
            return true;
        }
    }
    return false;
}

constexpr std::size_t first_newline(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] != '\n') {
        ++at;
    }
    return at;
}

// Runs the pairing rule over `text` (whole lines ending in '\n', as written
// in the source code, before CR LF), starting with no push held.  Called
// where a constant is required, so that a template breaking the rule below
// stops the compiler's build.  A fixed
// text never holds a pair of its own: its pops come first, its push last.
constexpr LineMarkers classify_lines(std::string_view text) {
    LineMarkers markers;
    bool first = true;
    bool holding_free = false;     // entered with no push held
    bool holding_partner = false;  // entered holding: the first line is the partner
    while (!text.empty()) {
        const std::size_t newline = first_newline(text);
        if (newline == text.size()) {
            throw "a template ends with a whole line";
        }
        const std::string_view line = text.substr(0, newline);
        const bool push = holds(line, push_text);
        const bool pop = holds(line, pop_text);
        if ((holding_free || holding_partner) && pop) {
            throw "a template holds a pair of its own";
        }
        if (first) {
            markers.first_pops = pop;
            markers.first_length = newline + 2;
            holding_free = push;
            holding_partner = false;
        } else {
            holding_free = !holding_free && push;
            holding_partner = !holding_partner && push;
        }
        markers.last_length = newline + 2;
        first = false;
        text.remove_prefix(newline + 1);
    }
    markers.holds_entered_free = holding_free;
    markers.holds_after_partner = holding_partner;
    return markers;
}

}  // namespace pair_log_detail

class PairLog {
public:
    // A stretch of the file dropped by the filter: a push line and its pop.
    struct Stretch {
        std::uint64_t begin;
        std::uint64_t end;
    };

    // The next `length` bytes of the file, whole lines classified as `markers`.
    void lines(const LineMarkers& markers, std::uint64_t length) {
        const std::uint64_t begin = logged_;
        logged_ += length;
        const bool was_holding = holding_;
        const std::uint64_t push_begin = held_begin_;
        holding_ = was_holding ? markers.holds_after_partner : markers.holds_entered_free;
        if (holding_) {
            held_begin_ = logged_ - markers.last_length;
        }
        // Last, so that the rare call in it is the template's last step.
        if (was_holding && markers.first_pops) {
            drop(push_begin, begin + markers.first_length);
        }
    }
    // The next `length` bytes: lines that hold neither text.
    void plain_lines(std::uint64_t length) {
        holding_ = false;
        logged_ += length;
    }
    // The next `length` bytes: one line of foreign text, `text` and its newline.
    void foreign_line(std::string_view text, std::uint64_t length) {
        foreign_line(text, length, byte_scan::scan_foreign_line(text.data(), text.data() + text.size()));
    }
    // The same, with what byte_scan::scan_foreign_line found in `text`.
    void foreign_line(std::string_view text, std::uint64_t length, const byte_scan::ForeignLineFacts& facts);
    // The next `length` bytes: lines the log is not told about one by one
    // (the program's head), holding `text` and otherwise fixed texts that
    // hold neither marker, and no pair.  The log is given up if `text` holds
    // a byte that could change the lines around it.
    void foreign_text(std::string_view text, std::uint64_t length);

    // Whether the stretches are those the filter would drop from a file of
    // `size` bytes: the log was kept, and told of every byte.
    bool describes(std::uint64_t size) const { return usable_ && logged_ == size; }

    // Whether the log is kept: false once it was given up.
    bool usable() const { return usable_; }
    void give_up();

    // The stretches in the order of the file, one after the other; past the
    // last, a stretch that begins beyond every file.
    class Reader {
    public:
        explicit Reader(const PairLog& log) : log_(&log) {}
        Stretch next() {
            for (Entry entry; next_entry(entry);) {
                const std::uint64_t begin = end_ + entry.kept;
                end_ = begin + entry.dropped;
                if (entry.dropped != 0) [[likely]] {
                    return Stretch{begin, end_};
                }
            }
            return Stretch{~std::uint64_t{0}, ~std::uint64_t{0}};
        }

        // The log as it is kept: the bytes to keep from the end of the
        // stretch before (or from the start of the file), then the length of
        // the stretch to drop, which is 0 in an entry that only carries a
        // distance too large for one.
        struct Entry {
            std::uint32_t kept;
            std::uint32_t dropped;
        };
        // The next entry; false past the last.
        bool next_entry(Entry& entry) {
            if (at_ == chunk_end_) [[unlikely]] {
                if (!next_chunk()) {
                    return false;
                }
            }
            const std::uint32_t packed = *at_++;
            entry = Entry{packed >> length_bits, packed & length_mask};
            return true;
        }

    private:
        bool next_chunk() {
            const std::size_t count = log_->count();
            if (chunk_ * chunk_size >= count) {
                return false;
            }
            at_ = log_->chunks_[chunk_].get();
            const std::size_t left = count - chunk_ * chunk_size;
            chunk_end_ = at_ + (left < chunk_size ? left : chunk_size);
            ++chunk_;
            return true;
        }

        const PairLog* log_;
        std::size_t chunk_ = 0;
        const std::uint32_t* at_ = nullptr;
        const std::uint32_t* chunk_end_ = nullptr;
        std::uint64_t end_ = 0;
    };

private:
    // A stretch is two pieces of at most 255 characters and a CR each: its
    // length always fits in the low bits of an entry, the distance from the
    // stretch before in the high ones; a larger distance takes entries of
    // length 0 before it.
    static constexpr int length_bits = 10;
    static constexpr std::uint32_t length_mask = (std::uint32_t{1} << length_bits) - 1;
    static constexpr std::uint64_t largest_distance = (std::uint64_t{1} << (32 - length_bits)) - 1;
    static constexpr std::size_t chunk_size = 4096;
    // The log takes at most this many chunks (1 MB): a program with more
    // pairs than that is filtered by the search, as without a log.
    static constexpr std::size_t chunk_limit = 64;

    // The push line from `push_begin`, and the pop after it up to `pop_end`.
    // A log given up keeps nothing.
    void drop(std::uint64_t push_begin, std::uint64_t pop_end) {
        if (!usable_) [[unlikely]] {
            return;
        }
        const std::uint64_t distance = push_begin - last_end_;
        last_end_ = pop_end;
        if (distance > largest_distance) [[unlikely]] {
            append_far(distance, static_cast<std::uint32_t>(pop_end - push_begin));
            return;
        }
        append(static_cast<std::uint32_t>(distance << length_bits | (pop_end - push_begin)));
    }
    // A stretch further from the one before than an entry holds: entries of
    // length 0 first.  Out of line, as append_to_new_chunk.
    void append_far(std::uint64_t distance, std::uint32_t length);
    void append(std::uint32_t entry) {
        if (fill_ == fill_end_) [[unlikely]] {
            append_to_new_chunk(entry);
            return;
        }
        *fill_++ = entry;
    }
    // Out of line, so that the templates' common path makes no call: a new
    // chunk taken for `entry`, or the log given up at the limit.
    void append_to_new_chunk(std::uint32_t entry);
    // False, with the log given up, at the limit.
    bool add_chunk();

    bool usable_ = true;
    bool holding_ = false;
    // Where the next line the log is told of begins.
    std::uint64_t logged_ = 0;
    // Where the push line held begins in the file.
    std::uint64_t held_begin_ = 0;
    // Each stretch as its distance from the end of the one before and its
    // length: four bytes a pair, in chunks that never move, so that growing
    // never copies them.
    std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
    // The free part of the last chunk.
    std::uint32_t* fill_ = nullptr;
    std::uint32_t* fill_end_ = nullptr;
    std::size_t count() const {
        return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunk_size + static_cast<std::size_t>(fill_ - chunks_.back().get());
    }
    std::uint64_t last_end_ = 0;
};

}  // namespace quillet
