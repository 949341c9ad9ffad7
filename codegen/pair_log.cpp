#include "pair_log.h"

namespace quillet {

namespace {

// The longest piece the filter reads as one, its newline included.
constexpr std::size_t piece_chars = 255;

// A zero byte ends what the filter writes of its piece; a CR is dropped on
// reading unless a newline follows it; Ctrl-Z ends the file; a newline would
// make more than one line.
bool changes_lines(std::string_view text) {
    for (char c : text) {
        if (c == '\0' || c == '\r' || c == '\n' || c == '\x1a') {
            return true;
        }
    }
    return false;
}

}  // namespace

void PairLog::give_up() {
    usable_ = false;
    holding_ = false;
    chunks_.clear();
    count_ = 0;
}

void PairLog::foreign_text(std::string_view text) {
    if (usable_ && changes_lines(text)) {
        give_up();
    }
}

void PairLog::foreign_line(std::string_view text, std::uint64_t begin, std::uint64_t end) {
    if (!usable_) {
        return;
    }
    if (changes_lines(text)) {
        give_up();
        return;
    }
    const bool push = pair_log_detail::holds(text, pair_log_detail::push_text);
    const bool pop = pair_log_detail::holds(text, pair_log_detail::pop_text);
    if (!push && !pop) {
        // In pieces or whole, a line holding neither text only ends a wait.
        plain_lines();
        return;
    }
    if (text.size() + 1 > piece_chars) {
        // Read as several pieces, any of which may hold a text or cut one.
        give_up();
        return;
    }
    const auto length = static_cast<std::size_t>(end - begin);
    lines(LineMarkers{pop, length, push, false, length}, begin, end);
}

void PairLog::add_chunk() { chunks_.emplace_back(new std::uint64_t[chunk_size]); }

}  // namespace quillet
