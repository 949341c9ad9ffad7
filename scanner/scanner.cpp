#include "scanner.h"

#include <cstring>
#include <string_view>

#include "scan_token.h"

namespace quillet {

namespace {

constexpr int last_position = Scanner::buffer_size - 2;  // 1023: last place for a source character

using scanner_detail::put_held_char_back;

// Wherever fill_end moves, the end mark follows it.
void mark_buffered_end(Scanner& s) {
    s.buffered_end = s.input_buffer + (s.fill_end + 1);
    *s.buffered_end = Scanner::end_mark;
}

}  // namespace

bool scanner_detail::refill_for_token(Scanner& s) {
    if (s.fill_end >= Scanner::compact_threshold) {
        // Keep only the token matched so far, moved to the front.
        int pending = s.fill_end - s.token_start() + 1;
        std::memmove(s.input_buffer, s.token_at, static_cast<std::size_t>(pending));
        s.fill_end = static_cast<std::int16_t>(pending - 1);
        s.token_at = s.input_buffer;
        s.unread_at = s.input_buffer + pending;  // scan_position at fill_end
        if (s.fill_end >= Scanner::compact_threshold) {
            s.console->fatal("flex input buffer overflowed\n");
        }
    }
    if (s.input_ended) {
        mark_buffered_end(s);
        return false;
    }
    // fill_end may be -1 after a compaction with nothing pending.
    int got = s.source_stream->read_block(s.input_buffer + (s.fill_end + 1), Scanner::block_size);
    if (got == 0) {
        s.input_ended = true;
        mark_buffered_end(s);
        return false;
    }
    if (s.listener != nullptr) {
        s.listener->text_read(s.input_buffer + s.fill_end + 1, got);
    }
    s.fill_end = static_cast<std::int16_t>(s.fill_end + got);
    s.characters_read += got;
    mark_buffered_end(s);
    return true;
}

TokenCode next_token(Scanner& s) { return scan_next_token(s); }

std::int16_t raw_input_char(Scanner& s) {
    put_held_char_back(s);
    if (s.scan_position() == s.fill_end) {
        if (s.input_ended) {
            return end_of_input;
        }
        int got = s.source_stream->read_block(s.input_buffer, Scanner::block_size);
        s.token_at = s.input_buffer;
        if (got == 0) {
            s.input_ended = true;
            return end_of_input;
        }
        s.unread_at = s.input_buffer;  // scan_position at -1
        s.fill_end = static_cast<std::int16_t>(got - 1);
        mark_buffered_end(s);
        s.characters_read += got;
        if (s.listener != nullptr) {
            s.listener->text_read(s.input_buffer, got);
        }
    }
    const char c = *s.unread_at++;
    return static_cast<std::int16_t>(static_cast<signed char>(c));
}

void read_raw_stretches(Scanner& s, std::string_view ends, std::string& text) {
    for (;;) {
        if (s.scan_position() < s.fill_end) {
            // The rest of the buffer, up to the first end character in it.
            put_held_char_back(s);
            const char* from = s.unread_at;
            const char* stop = s.buffered_end;
            for (char end : ends) {
                if (const void* found = std::memchr(from, end, static_cast<std::size_t>(stop - from))) {
                    stop = static_cast<const char*>(found);
                }
            }
            const bool at_end_char = stop != s.buffered_end;
            if (stop != from) {
                text.append(from, static_cast<std::size_t>(stop - from));
                s.unread_at += stop - from;
            }
            if (!at_end_char) {
                continue;
            }
            // Reading the end character and giving it back leaves all as it
            // is now, but where it stands first in the buffer: giving it
            // back there moves the buffered text.  (No scanner call leaves
            // unread text there, which a read has always passed over.)
            if (stop != s.input_buffer) {
                return;
            }
        }
        // One character the plain way: at an end character, or where the
        // buffer must be refilled.
        const std::int16_t c = raw_input_char(s);
        if (c == end_of_input) {
            return;
        }
        if (ends.find(static_cast<char>(c)) != std::string_view::npos) {
            push_back_char(s, static_cast<char>(c));
            return;
        }
        text.push_back(static_cast<char>(c));
    }
}

void push_back_char(Scanner& s, char c) {
    put_held_char_back(s);
    if (s.scan_position() == 0) {
        // Move the unread input to the end of the buffer to make room in front
        // (the token's start is left where it was).
        int shift = last_position - s.fill_end;
        std::memmove(s.input_buffer + shift, s.input_buffer, static_cast<std::size_t>(s.fill_end + 1));
        s.unread_at = s.input_buffer + shift + 1;  // scan_position at shift
        s.fill_end = last_position;
        mark_buffered_end(s);
    }
    if (s.scan_position() <= 0) {
        s.console->fatal("flex scanner push-back overflow\n");
    }
    *--s.unread_at = c;
}

}  // namespace quillet
