/*
 * Turns offsets in a streamed source into line numbers from a sliding window of its text. Each
 * text_read appends and may trim the front, but an open capture holds the trim back until
 * end_capture or cancel_capture. The cursor pairs an offset with its line, so a query counts only
 * the newlines between the two, forwards or backwards.
 */
#include "source_lines.h"

#include <algorithm>

namespace quillet::check {

void SourceLines::text_read(const char* text, int count) {
    held_.append(text, static_cast<std::size_t>(count));
    // Trimming waits until more than 16384 characters are held, then cuts to 4096, so the erase
    // does not run on each read.
    if (held_.size() > 4 * kept_behind) {
        std::int64_t keep_from = size() - static_cast<std::int64_t>(kept_behind);
        if (capture_from_ != no_capture) {
            keep_from = std::min(keep_from, capture_from_);
        }
        forget_before(keep_from);
    }
}

void SourceLines::forget_before(std::int64_t offset) {
    if (offset <= held_from_) {
        return;
    }
    // This must come before the erase, which removes the newlines it counts.
    physical_line(offset);  // moves the cursor there
    held_.erase(0, static_cast<std::size_t>(offset - held_from_));
    held_from_ = offset;
}

int SourceLines::physical_line(std::int64_t offset) {
    offset = std::clamp(offset, held_from_, size());
    auto at = [&](std::int64_t o) { return held_.begin() + (o - held_from_); };
    if (offset >= cursor_) {
        cursor_line_ += static_cast<int>(std::count(at(cursor_), at(offset), '\n'));
    } else {
        cursor_line_ -= static_cast<int>(std::count(at(offset), at(cursor_), '\n'));
    }
    cursor_ = offset;
    return cursor_line_;
}

void SourceLines::begin_capture(std::int64_t offset) { capture_from_ = std::max(offset, held_from_); }

std::string SourceLines::end_capture(std::int64_t offset) {
    std::string text;
    if (capture_from_ != no_capture && offset > capture_from_) {
        offset = std::min(offset, size());
        text.assign(held_, static_cast<std::size_t>(capture_from_ - held_from_),
                    static_cast<std::size_t>(offset - capture_from_));
    }
    capture_from_ = no_capture;
    return text;
}

}  // namespace quillet::check
