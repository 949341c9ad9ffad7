#include "pair_log.h"

#include "byte_scan.h"

namespace quillet {

namespace {

// The longest piece the filter reads as one, its newline included.
constexpr std::size_t piece_chars = 255;

bool holds(std::string_view text, std::string_view marker) {
    return byte_scan::find_marker(text.data(), text.data() + text.size(), marker) != nullptr;
}

}  // namespace

void PairLog::give_up() {
    usable_ = false;
    holding_ = false;
    chunks_.clear();
    fill_ = nullptr;
    fill_end_ = nullptr;
}

void PairLog::foreign_text(std::string_view text, std::uint64_t length) {
    plain_lines(length);
    if (usable_ && byte_scan::scan_foreign_line(text.data(), text.data() + text.size()).text_mode_byte) {
        give_up();
    }
}

void PairLog::foreign_line(std::string_view text, std::uint64_t length, const byte_scan::ForeignLineFacts& facts) {
    const std::uint64_t begin = logged_;
    const std::uint64_t end = begin + length;
    if (!usable_) {
        logged_ = end;
        return;
    }
    // A zero byte ends what the filter writes of its piece; a CR is dropped
    // on reading unless a newline follows it; Ctrl-Z ends the file; a
    // newline would make more than one line.
    if (facts.text_mode_byte) {
        give_up();
        logged_ = end;
        return;
    }
    if (!facts.tab_acc) {
        // In pieces or whole, a line holding neither text only ends a wait.
        plain_lines(length);
        return;
    }
    // The pieces the filter reads, each taken as a line of its own: 255
    // characters, the last with the newline (CR LF in the file) behind them.
    for (std::size_t at = 0;; at += piece_chars) {
        const bool last = text.size() + 1 - at <= piece_chars;
        const std::string_view piece = text.substr(at, last ? std::string_view::npos : piece_chars);
        const std::uint64_t piece_end = last ? end : begin + at + piece_chars;
        const auto piece_length = static_cast<std::size_t>(piece_end - (begin + at));
        const bool push = holds(piece, pair_log_detail::push_text);
        const bool pop = holds(piece, pair_log_detail::pop_text);
        lines(LineMarkers{pop, piece_length, push, false, piece_length}, piece_length);
        if (last) {
            return;
        }
    }
}

void PairLog::append_far(std::uint64_t distance, std::uint32_t length) {
    while (distance > largest_distance) {
        append(static_cast<std::uint32_t>(largest_distance << length_bits));
        distance -= largest_distance;
    }
    append(static_cast<std::uint32_t>(distance << length_bits | length));
}

void PairLog::append_to_new_chunk(std::uint32_t entry) {
    if (add_chunk()) {
        *fill_++ = entry;
    }
}

bool PairLog::add_chunk() {
    if (chunks_.size() == chunk_limit) {
        give_up();
        return false;
    }
    chunks_.emplace_back(new std::uint32_t[chunk_size]);
    fill_ = chunks_.back().get();
    fill_end_ = fill_ + chunk_size;
    return true;
}

}  // namespace quillet
