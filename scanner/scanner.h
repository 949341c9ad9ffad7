// The scanner: turns the source text into tokens and gives the statements that
// take the rest of a line as text raw access to the characters.  All of its
// state lives in one Scanner: the fixed input buffer, the positions in it and
// the current token, so a test can drive it over text held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "text_file.h"
#include "token_codes.h"
#include "variable_table.h"

namespace quillet {

// Told of every stretch of source text the scanner reads into its buffer, in
// the order of the source (the checker counts physical lines with it).
class SourceListener {
public:
    virtual ~SourceListener() = default;
    virtual void text_read(const char* text, int count) = 0;
};

// What raw_input_char returns once the source has ended; no character code
// (-128 to 127) has this value.
constexpr std::int16_t end_of_input = -256;

struct Scanner {
    Scanner(TextReader& source, VariableTable& variables, const Console& console)
        : source_stream(&source), variables(&variables), console(&console) {}
    // The positions point into the scanner's own buffer.
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    static constexpr int buffer_size = 1025;
    // Reads go into the buffer in blocks of this size.
    static constexpr int block_size = 512;
    // A refill that finds fill_end at this position or beyond compacts first.
    static constexpr int compact_threshold = 511;

    TextReader* source_stream;
    VariableTable* variables;
    const Console* console;

    // The byte behind fill_end: no match under way steps on it, so the
    // token loop meets the end of the buffered text only where a match
    // stops (the table generator checks that a zero stops every match).
    static constexpr char end_mark = '\0';
    // Room behind the buffer's last byte, never written with source text,
    // so that a name's first eight bytes can be read in one load wherever
    // it stands (the variable table's add_scanned_variable_in_place).
    static constexpr int name_load_room = 7;
    char input_buffer[buffer_size + name_load_room] = {};
    // Where the current token starts, and the first character that neither
    // a token nor a raw read has consumed (the one behind scan_position):
    // pointers, which the token loop takes and leaves without converting.
    char* token_at = input_buffer;
    char* unread_at = input_buffer + 1;
    std::int16_t token_start() const { return static_cast<std::int16_t>(token_at - input_buffer); }
    // The last character consumed.
    std::int16_t scan_position() const { return static_cast<std::int16_t>(unread_at - input_buffer - 1); }
    std::int16_t fill_end = 0;  // last character read from the source
    // Where the end mark stands, behind fill_end.
    char* buffered_end = input_buffer + 1;
    bool input_ended = false;
    // Source characters read into the buffer so far.
    std::int64_t characters_read = 0;
    SourceListener* listener = nullptr;

    // Where the current token starts in the source text, and where the first
    // character that neither a token nor a raw read has consumed stands.
    std::int64_t token_offset() const { return characters_read - (fill_end - token_start() + 1); }
    std::int64_t unread_offset() const { return characters_read - (fill_end - scan_position()); }
    // The characters of the current token (or of the part matched so far),
    // a zero byte among them included.
    std::string_view token_chars() const {
        return {token_at, static_cast<std::size_t>(scan_position() - token_start() + 1)};
    }

    // The token's text is its characters from token_start to scan_position.
    // It is terminated in place only when someone asks for it as a C string
    // (token_text): most tokens are never looked at that way, and most that
    // are have a known length.  While a zero stands behind the text, the
    // character it replaced is kept in held_char and its position in
    // held_position, until the next scanner call puts it back; held_position
    // is -1 while no zero has been written.  At the start the zeroed buffer
    // terminates an empty text, and a newline is held in its first byte.
    std::int16_t held_position = 0;
    char held_char = '\n';

    // The current token's text, terminated in place.
    const char* token_text() {
        if (held_position < 0) {
            held_position = static_cast<std::int16_t>(unread_at - input_buffer);
            held_char = *unread_at;
            *unread_at = '\0';
        }
        return token_at;
    }
    std::int16_t token_value = 0;
    // The length of token_text while it is the text of the VARIABLE just
    // returned (letters and digits, so no zero byte cuts it short); -1 once
    // the scanner has been called again, or after any other token.
    std::int32_t variable_text_length = -1;

    // token_text as a view, without looking for its end where it is known.
    std::string_view token_view() {
        return variable_text_length >= 0
                   ? std::string_view(token_at, static_cast<std::size_t>(variable_text_length))
                   : std::string_view(token_text());
    }
};

// The value of a NUMBER's digits as token_value holds it: the decimal value
// modulo 65536, read as a signed 16-bit word.  Inline: most numbers have a
// digit or two, fewer than a call costs.
inline std::int16_t number_value(std::string_view digits) {
    std::uint16_t value = 0;
    for (char c : digits) {
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return static_cast<std::int16_t>(value);
}

// Returns the code of the next token, setting token_text (and token_value for
// a NUMBER); every VARIABLE enters the variable table first.
TokenCode next_token(Scanner& scanner);

// The next character that neither a token nor a raw read has consumed, as a
// signed 8-bit code, or end_of_input.
std::int16_t raw_input_char(Scanner& scanner);

// Puts `c` in front of the unread input.
void push_back_char(Scanner& scanner, char c);

// Appends to `text` the raw characters up to the first one in `ends` (at
// most two characters) or the end of the input, a stretch of the buffer at
// a time; the character that ended the text is given back.  The scanner is
// left exactly as reading the characters one by one with raw_input_char and
// giving the last back with push_back_char leaves it.
void read_raw_stretches(Scanner& scanner, std::string_view ends, std::string& text);

}  // namespace quillet
