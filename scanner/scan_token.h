// The scanner's token loop, for the parser's loop to inline: the parser
// asks for a token at almost every step, and a call would save and restore
// the registers the loop keeps its pointers in for every token.
// next_token (scanner.cpp) is this same loop for every other caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanner.h"
#include "token_automaton.h"

#if defined(__GNUC__)
#define QUILLET_SCAN_INLINE inline __attribute__((always_inline))
#else
#define QUILLET_SCAN_INLINE inline
#endif

namespace quillet {

namespace scanner_detail {

// Every call of the scanner starts here: the text of the token before is
// given up, its known length with it.
inline void put_held_char_back(Scanner& s) {
    s.input_buffer[s.held_position] = s.held_char;
    s.variable_text_length = -1;
}

// token_text becomes the stretch from token_start to scan_position.
inline void terminate_token_text(Scanner& s) {
    s.held_position = static_cast<std::int16_t>(s.scan_position + 1);
    s.held_char = s.input_buffer[s.held_position];
    s.input_buffer[s.held_position] = '\0';
    s.token_text = s.input_buffer + s.token_start;
}

// Makes one more character available behind scan_position (which equals
// fill_end).  False when the input has ended.
bool refill_for_token(Scanner& s);

}  // namespace scanner_detail

// Returns the code of the next token, as next_token does.
QUILLET_SCAN_INLINE TokenCode scan_next_token(Scanner& s) {
    using namespace scanner_detail;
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
        // is buffered.  The byte is tested first, as most tokens start
        // without a blank: the buffer has a byte behind its last one, so the
        // test reads inside it even with nothing left.  One blank at most:
        // a blank behind it, were it ever a lone blank's end, is left to the
        // automaton, which passes over it all the same.
        if (*next_char == ' ' && buffered_end - next_char >= 2 &&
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
            s.variable_text_length = static_cast<std::int32_t>(length);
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

}  // namespace quillet
