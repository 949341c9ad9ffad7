// The physical lines of a source as the scanner reads it: told of every
// stretch of text the scanner takes in, it keeps only the last few thousand
// characters (and, while a statement's raw text is wanted, that text), so
// that its memory does not grow with the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scanner.h"

namespace quillet::check {

class SourceLines final : public SourceListener {
public:
    void text_read(const char* text, int count) override;

    // The physical line (1-based) of the character at `offset`; an offset
    // before the text still held counts as the first line held.
    int physical_line(std::int64_t offset);

    // Characters taken in so far.
    std::int64_t size() const { return held_from_ + static_cast<std::int64_t>(held_.size()); }

    // Keeps the text from `offset` on until end_capture hands it over.
    void begin_capture(std::int64_t offset);
    // The text from the capture's start up to `offset`; the capture ends.
    std::string end_capture(std::int64_t offset);
    void cancel_capture() { capture_from_ = no_capture; }

private:
    static constexpr std::int64_t no_capture = -1;
    // What is kept behind the newest character when no capture holds more;
    // the scanner's tokens never reach further back.
    static constexpr std::size_t kept_behind = 4096;

    void forget_before(std::int64_t offset);

    std::string held_;            // the source text from held_from_ on
    std::int64_t held_from_ = 0;
    std::int64_t capture_from_ = no_capture;
    // A place whose line is known: counting goes on from there.
    std::int64_t cursor_ = 0;
    int cursor_line_ = 1;
};

}  // namespace quillet::check
