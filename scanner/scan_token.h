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
// given up, its known length with it, and the character behind it put back
// where a zero was written there.
inline void put_held_char_back(Scanner& s) {
    if (s.held_position >= 0) {
        s.input_buffer[s.held_position] = s.held_char;
        s.held_position = -1;
    }
    s.variable_text_length = -1;
}

// The token's text becomes the stretch from `begin` to the character before
// `behind`.
inline void set_token(Scanner& s, char* begin, char* behind) {
    s.token_at = begin;
    s.unread_at = behind;
}

// Makes one more character available behind scan_position (which equals
// fill_end).  False when the input has ended.
bool refill_for_token(Scanner& s);

}  // namespace scanner_detail

// Returns the code of the next token, as next_token does.
QUILLET_SCAN_INLINE TokenCode scan_next_token(Scanner& s) {
    using namespace scanner_detail;
    using Tables = TokenAutomatonTables;
    using Automaton = TokenAutomatonInPlace;
    put_held_char_back(s);
    // The loop runs over the buffered characters with pointers of its own
    // and stores the positions only where a token ends or the buffer must
    // be refilled; white space between tokens stores nothing.  The zero
    // behind the buffered text stops every match under way, so the end of
    // the buffer is looked for only where a match stops or a token starts.
    char* next_char = s.unread_at;
    char* buffered_end = s.buffered_end;
    for (;;) {
        if (next_char == buffered_end) {
            // No character left for the next token.
            set_token(s, next_char, next_char);
            if (!refill_for_token(s)) {
                return END_OF_INPUT;
            }
            next_char = s.unread_at;
            buffered_end = s.buffered_end;
        }
        // A lone blank between tokens, the commonest white space, is passed
        // over as the automaton would pass over it.  The byte is tested
        // first, as most tokens start without a blank; the one behind it is
        // at most the end mark, which lone_blank_ends leaves to the
        // automaton, so what follows the blank is buffered.  One blank at
        // most: a blank behind it, were it ever a lone blank's end, is left
        // to the automaton, which passes over it all the same.  (A table of
        // the bytes that start white space, to pass over a lone newline
        // too, costs the tokens without white space more than it saves.)
        if (*next_char == ' ' && Automaton::lone_blank_ends(static_cast<unsigned char>(next_char[1]))) {
            ++next_char;
        }
        char* token_begin = next_char;
        // A token that no byte can extend is its first byte alone, when the
        // byte behind it is buffered: where it is not, the automaton reads
        // on first, and so does this loop.
        if (const TokenCode one_byte = Automaton::one_byte_token(static_cast<unsigned char>(*next_char));
            one_byte != 0 && next_char + 1 != buffered_end) {
            set_token(s, token_begin, next_char + 1);
            return one_byte;
        }
        // The match's state is kept as its row in the table of next states.
        std::size_t row = Tables::start_row;
        // Extend the match while the next character allows; the character
        // that cannot extend it stays unread.
        std::int16_t next = Automaton::row_step(row, static_cast<unsigned char>(*next_char));
        for (;;) {
            while (next >= 0) {
                row = static_cast<std::size_t>(next);
                ++next_char;
                next = Automaton::row_step(row, static_cast<unsigned char>(*next_char));
            }
            if (Tables::stays(next)) {
                // The rest of a name, a number or white space: the bytes on
                // which the state steps to itself, each a compare of the
                // entry rather than a step.  The entry that ends the run is
                // the next step.
                const std::int16_t run = next;
                do {
                    ++next_char;
                    next = Automaton::row_step(row, static_cast<unsigned char>(*next_char));
                } while (next == run);
                continue;
            }
            if (next_char != buffered_end) {
                break;
            }
            // The end mark stopped the match: one more character is needed.
            set_token(s, token_begin, next_char);
            const bool refilled = refill_for_token(s);
            // A refill may have moved the match to the front of the buffer.
            token_begin = s.token_at;
            next_char = s.unread_at;
            buffered_end = s.buffered_end;
            if (!refilled) {
                break;  // the input has ended: the match ends here
            }
            next = Automaton::row_step(row, static_cast<unsigned char>(*next_char));
        }
        const TokenAccept& match = Automaton::accept(row);
        if (match.action == TokenAction::skip) {
            continue;  // white space: its text is never looked at
        }
        set_token(s, token_begin, next_char);
        const auto length = static_cast<std::size_t>(next_char - token_begin);
        switch (match.action) {
        case TokenAction::skip:
            break;
        case TokenAction::variable:
            s.variables->add_scanned_variable_in_place(std::string_view(token_begin, length));
            s.variable_text_length = static_cast<std::int32_t>(length);
            return VARIABLE;
        case TokenAction::number:
            s.token_value = number_value(std::string_view(token_begin, length));
            return NUMBER;
        case TokenAction::character:
            return static_cast<TokenCode>(static_cast<unsigned char>(*token_begin));
        case TokenAction::token:
            return match.code;
        }
    }
}

}  // namespace quillet
