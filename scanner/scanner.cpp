#include "scanner.h"

#include <cstring>
#include <string_view>

#include "token_automaton.h"

namespace quillet {

namespace {

constexpr int last_position = Scanner::buffer_size - 2;  // 1023: last place for a source character

void put_held_char_back(Scanner& s) { s.input_buffer[s.held_position] = s.held_char; }

// token_text becomes the stretch from token_start to scan_position.
void terminate_token_text(Scanner& s) {
    s.held_position = static_cast<std::int16_t>(s.scan_position + 1);
    s.held_char = s.input_buffer[s.held_position];
    s.input_buffer[s.held_position] = '\0';
    s.token_text = s.input_buffer + s.token_start;
}

// Makes one more character available behind scan_position (which equals
// fill_end).  False when the input has ended.
bool refill_for_token(Scanner& s) {
    if (s.fill_end >= Scanner::compact_threshold) {
        // Keep only the token matched so far, moved to the front.
        int pending = s.fill_end - s.token_start + 1;
        std::memmove(s.input_buffer, s.input_buffer + s.token_start, static_cast<std::size_t>(pending));
        s.fill_end = static_cast<std::int16_t>(s.fill_end - s.token_start);
        s.token_start = 0;
        s.scan_position = s.fill_end;
        if (s.fill_end >= Scanner::compact_threshold) {
            s.console->fatal("flex input buffer overflowed\n");
        }
    }
    if (s.input_ended) {
        return false;
    }
    // fill_end may be -1 after a compaction with nothing pending.
    int got = s.source_stream->read_block(s.input_buffer + (s.fill_end + 1), Scanner::block_size);
    if (got == 0) {
        s.input_ended = true;
        return false;
    }
    if (s.listener != nullptr) {
        s.listener->text_read(s.input_buffer + s.fill_end + 1, got);
    }
    s.fill_end = static_cast<std::int16_t>(s.fill_end + got);
    s.characters_read += got;
    return true;
}

}  // namespace

std::int16_t number_value(std::string_view digits) {
    std::uint16_t value = 0;
    for (char c : digits) {
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return static_cast<std::int16_t>(value);
}

TokenCode next_token(Scanner& s) {
    const TokenAutomatonTables& automaton = token_automaton_tables;
    put_held_char_back(s);
    // The loop runs over the buffered characters with pointers of its own
    // and stores the positions only where a token ends or the buffer must
    // be refilled; white space between tokens stores nothing.
    const char* next_char = s.input_buffer + (s.scan_position + 1);
    for (;;) {
        const char* buffered_end = s.input_buffer + (s.fill_end + 1);
        // A lone blank between tokens, the commonest white space, is passed
        // over as the automaton would pass over it, when the byte behind it
        // is buffered.
        while (buffered_end - next_char >= 2 && *next_char == ' ' &&
               automaton.lone_blank_ends[static_cast<unsigned char>(next_char[1])] != 0) {
            ++next_char;
        }
        const char* token_begin = next_char;
        // The match's state is kept as its row in the table of next states.
        std::size_t row = TokenAutomatonTables::row_of(automaton.start);
        // Extend the match while the next character allows; the character
        // that cannot extend it stays unread.
        for (;;) {
            if (next_char == buffered_end) {
                s.token_start = static_cast<std::int16_t>(token_begin - s.input_buffer);
                s.scan_position = static_cast<std::int16_t>(next_char - s.input_buffer - 1);
                if (!refill_for_token(s)) {
                    if (s.token_start > s.fill_end) {
                        terminate_token_text(s);
                        return END_OF_INPUT;
                    }
                    next_char = s.input_buffer + (s.scan_position + 1);
                    token_begin = s.input_buffer + s.token_start;
                    break;
                }
                // A refill may have moved the match to the front of the buffer.
                token_begin = s.input_buffer + s.token_start;
                next_char = s.input_buffer + (s.scan_position + 1);
                buffered_end = s.input_buffer + (s.fill_end + 1);
            }
            const std::int16_t next = automaton.row_step(row, static_cast<unsigned char>(*next_char));
            if (next == TokenAutomatonTables::dead) {
                break;
            }
            row = static_cast<std::size_t>(next);
            ++next_char;
        }
        const std::size_t state = TokenAutomatonTables::state_of(row);
        const TokenAccept& match = automaton.accepts[state];
        if (match.action == TokenAction::skip) {
            continue;  // white space: its text is never looked at
        }
        s.token_start = static_cast<std::int16_t>(token_begin - s.input_buffer);
        s.scan_position = static_cast<std::int16_t>(next_char - s.input_buffer - 1);
        terminate_token_text(s);
        const auto length = static_cast<std::size_t>(next_char - token_begin);
        switch (match.action) {
        case TokenAction::skip:
            break;
        case TokenAction::variable:
            s.variables->add_variable(std::string_view(s.token_text, length));
            return VARIABLE;
        case TokenAction::number:
            s.token_value = number_value(std::string_view(s.token_text, length));
            return NUMBER;
        case TokenAction::character:
            return static_cast<TokenCode>(static_cast<unsigned char>(s.token_text[0]));
        case TokenAction::token:
            return match.code;
        }
    }
}

std::int16_t raw_input_char(Scanner& s) {
    put_held_char_back(s);
    if (s.scan_position == s.fill_end) {
        if (s.input_ended) {
            return end_of_input;
        }
        int got = s.source_stream->read_block(s.input_buffer, Scanner::block_size);
        s.token_start = 0;
        if (got == 0) {
            s.input_ended = true;
            return end_of_input;
        }
        s.scan_position = -1;
        s.fill_end = static_cast<std::int16_t>(got - 1);
        s.characters_read += got;
        if (s.listener != nullptr) {
            s.listener->text_read(s.input_buffer, got);
        }
    }
    ++s.scan_position;
    char c = s.input_buffer[s.scan_position];
    terminate_token_text(s);
    return static_cast<std::int16_t>(static_cast<signed char>(c));
}

void read_raw_stretches(Scanner& s, std::string_view ends, std::string& text) {
    for (;;) {
        if (s.scan_position < s.fill_end) {
            // The rest of the buffer, up to the first end character in it.
            put_held_char_back(s);
            const char* from = s.input_buffer + (s.scan_position + 1);
            const char* stop = s.input_buffer + (s.fill_end + 1);
            for (char end : ends) {
                if (const void* found = std::memchr(from, end, static_cast<std::size_t>(stop - from))) {
                    stop = static_cast<const char*>(found);
                }
            }
            const bool at_end_char = stop != s.input_buffer + (s.fill_end + 1);
            if (stop != from) {
                text.append(from, static_cast<std::size_t>(stop - from));
                s.scan_position = static_cast<std::int16_t>(stop - 1 - s.input_buffer);
            }
            terminate_token_text(s);
            if (!at_end_char) {
                continue;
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
    if (s.scan_position == 0) {
        // Move the unread input to the end of the buffer to make room in front.
        int shift = last_position - s.fill_end;
        std::memmove(s.input_buffer + shift, s.input_buffer, static_cast<std::size_t>(s.fill_end + 1));
        s.scan_position = static_cast<std::int16_t>(shift);
        s.fill_end = last_position;
    }
    if (s.scan_position <= 0) {
        s.console->fatal("flex scanner push-back overflow\n");
    }
    s.input_buffer[s.scan_position] = c;
    --s.scan_position;
    terminate_token_text(s);
}

}  // namespace quillet
