// The scanner alone, over a TextReader on memory: tokens, with the raw reads
// that TITLE, REM and ASM make after their keyword, and more raw reads and
// push-backs where a script asks for them.  The input is the source, then
// optionally a line "@@" and the script, one byte per token.
//
// Each result is checked against a reference reading of the same text: the
// unread input is kept as a string, each token must be the longest match of
// the lexical rules at its front (after white space), each raw character its
// first byte, and each push-back puts a byte in front of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "fuzz_support.h"
#include "scanner.h"
#include "text_file.h"
#include "token_codes.h"
#include "variable_table.h"

namespace {

using quillet_fuzz::folded;
using quillet_fuzz::is_digit;
using quillet_fuzz::is_letter;

using quillet::TokenCode;

// The longest match at the front of the input, as the rules define it.
struct Match {
    std::size_t length = 0;
    TokenCode code = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }


const std::map<std::string, TokenCode>& words() {
    static const std::map<std::string, TokenCode> table = [] {
        std::map<std::string, TokenCode> t = {
            {"FOR", quillet::FOR},     {"TO", quillet::TO},     {"NEXT", quillet::NEXT},   {"IF", quillet::IF},
            {"THEN", quillet::THEN},   {"GOTO", quillet::GOTO}, {"GOSUB", quillet::GOSUB}, {"RETURN", quillet::RETURN},
            {"READ", quillet::READ},   {"PRINT", quillet::PRINT}, {"TITLE", quillet::TITLE}, {"REM", quillet::REM},
            {"MOD", quillet::MOD},     {"AND", quillet::AND},   {"OR", quillet::OR},       {"XOR", quillet::XOR},
            {"END", quillet::END},     {"ASM", quillet::ASM},
        };
        for (const char* name : {"B",    "ACC",  "PSW",  "SP",    "DPL", "DPH", "P0",  "P1",  "P2",
                                 "P3",   "IP",   "IE",   "TMOD",  "TCON", "T2CON", "TH0", "TL0", "TH1",
                                 "TL1",  "TH2",  "TL2",  "RCAP2H", "RCAP2L", "SCON", "SBUF", "PCON"}) {
            t[name] = quillet::SFR;
        }
        return t;
    }();
    return table;
}

Match longest_match(std::string_view text) {
    const char c = text[0];
    if (is_letter(c)) {
        std::size_t end = 1;
        while (end < text.size() && (is_letter(text[end]) || is_digit(text[end]))) {
            ++end;
        }
        const std::string word = folded(text.substr(0, end));
        if (end < text.size() && text[end] == '[') {
            return {end + 1, static_cast<TokenCode>(word == "MEM" ? quillet::MEMREF : quillet::ROUTINE)};
        }
        auto found = words().find(word);
        return {end, found != words().end() ? found->second : static_cast<TokenCode>(quillet::VARIABLE)};
    }
    if (is_digit(c)) {
        std::size_t end = 1;
        while (end < text.size() && is_digit(text[end])) {
            ++end;
        }
        return {end, quillet::NUMBER};
    }
    switch (c) {
    case '>': return {1, quillet::GT};
    case '<': return {1, quillet::LT};
    case '=': return {1, quillet::EQ};
    case '(': return {1, quillet::LPAREN};
    case ')': return {1, quillet::RPAREN};
    case ',': return {1, quillet::COMMA};
    default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte >= 128) {
        return {1, quillet::STRAY_BYTE};
    }
    return {1, static_cast<TokenCode>(byte)};
}

std::int16_t number_value(std::string_view digits) {
    std::uint16_t value = 0;
    for (char d : digits) {
        value = static_cast<std::uint16_t>(value * 10 + (d - '0'));
    }
    return static_cast<std::int16_t>(value);
}

// A FILE* collecting the scanner's messages.
struct Messages {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    ~Messages() {
        std::fclose(file);
        std::free(buffer);
    }
    std::string text() {
        std::fflush(file);
        return std::string(buffer, size);
    }
};

constexpr std::size_t limit = 512;        // a token this long may overflow the buffer
constexpr std::size_t always_over = 1023;  // a token this long always does

class ScannerRun {
public:
    ScannerRun(std::string_view source, std::string_view script)
        : unread_(quillet_fuzz::text_mode(source)),
          script_(script),
          reader_(source),
          console_(messages_.file, messages_.file),
          variables_(),
          scanner_(reader_, variables_, console_) {}

    void run() {
        try {
            drive();
        } catch (const quillet::FatalError&) {
            const std::string text = messages_.text();
            if (pending_ == Pending::token) {
                FUZZ_CHECK(text == "flex input buffer overflowed\n", "unexpected message: " + text);
                // The token being matched (or the white space before it) is
                // longer than the buffer allows.
                std::size_t gap = blank_run();
                std::size_t token = front_size() > gap ? longest_match(front().substr(gap)).length : 0;
                FUZZ_CHECK(gap >= limit || token >= limit,
                           "buffer overflow on a short token: blank run " + std::to_string(gap) + ", token " +
                               std::to_string(token));
            } else {
                FUZZ_CHECK(pending_ == Pending::push_back, "a fatal condition in a raw read: " + text);
                FUZZ_CHECK(text == "flex scanner push-back overflow\n", "unexpected message: " + text);
                FUZZ_CHECK(!gives_back_what_was_read_,
                           "push-back overflow giving back the character just read, as the statements do");
            }
            return;
        }
        FUZZ_CHECK(messages_.text().empty(), "messages from a scan that did not stop: " + messages_.text());
        std::vector<std::string> listed = variables_.variable_list();
        FUZZ_CHECK(listed == std::vector<std::string>(names_.rbegin(), names_.rend()),
                   "the variable list is not the names in the order met, most recent first");
    }

private:
    enum class Pending { none, token, raw, push_back };

    std::string_view front() const { return std::string_view(unread_).substr(offset_); }
    std::size_t front_size() const { return unread_.size() - offset_; }

    std::size_t blank_run() const {
        std::size_t n = 0;
        while (n < front_size() && is_blank(unread_[offset_ + n])) {
            ++n;
        }
        return n;
    }

    void drive() {
        // Bounded: every pass consumes input or script.
        for (std::size_t passes = 0; passes < 4 * (unread_.size() + script_.size()) + 16; ++passes) {
            TokenCode code = token();
            if (code == quillet::TITLE) {
                statement_text(true);
            } else if (code == quillet::REM || code == quillet::ASM) {
                statement_text(false);
            }
            bool acted = script_step();
            if (code == 0 && !acted) {
                // Ended: the end stays the end for both kinds of read.
                FUZZ_CHECK(raw() == quillet::end_of_input, "a raw read after the end");
                FUZZ_CHECK(token() == 0, "a token after the end");
                return;
            }
        }
    }

    TokenCode token() {
        pending_ = Pending::token;
        const std::int16_t value_before = scanner_.token_value;
        const TokenCode code = quillet::next_token(scanner_);
        pending_ = Pending::none;
        gives_back_what_was_read_ = false;
        const std::size_t gap = blank_run();
        FUZZ_CHECK(gap < always_over, "a blank run of " + std::to_string(gap) + " characters was read");
        offset_ += gap;
        if (front_size() == 0) {
            FUZZ_CHECK(code == 0, "a token " + std::to_string(code) + " where only white space is left");
            FUZZ_CHECK(scanner_.token_text()[0] == '\0', "text at the end of the input");
            return code;
        }
        const Match match = longest_match(front());
        FUZZ_CHECK(code == match.code, "token " + std::to_string(code) + ", expected " + std::to_string(match.code) +
                                           " at offset " + std::to_string(offset_));
        const auto length = static_cast<std::size_t>(scanner_.scan_position() - scanner_.token_start() + 1);
        FUZZ_CHECK(length == match.length, "token of " + std::to_string(length) + " characters, expected " +
                                               std::to_string(match.length));
        FUZZ_CHECK(std::memcmp(scanner_.token_text(), front().data(), length) == 0 && scanner_.token_text()[length] == '\0',
                   "token text differs from the source");
        const std::string_view text = front().substr(0, length);
        if (code == quillet::NUMBER) {
            FUZZ_CHECK(scanner_.token_value == number_value(text), "number value");
        } else {
            FUZZ_CHECK(scanner_.token_value == value_before, "a token other than a number changed its value");
        }
        if (code == quillet::VARIABLE) {
            if (seen_.insert(folded(text)).second) {
                names_.emplace_back(text);
            }
            FUZZ_CHECK(variables_.size() == seen_.size(), "variable table size");
        }
        offset_ += length;
        return code;
    }

    std::int16_t raw() {
        pending_ = Pending::raw;
        const std::int16_t c = quillet::raw_input_char(scanner_);
        pending_ = Pending::none;
        if (front_size() == 0) {
            FUZZ_CHECK(c == quillet::end_of_input, "a raw character after the end: " + std::to_string(c));
            gives_back_what_was_read_ = false;
            return c;
        }
        const auto expected = static_cast<std::int16_t>(static_cast<signed char>(unread_[offset_]));
        FUZZ_CHECK(c == expected, "raw character " + std::to_string(c) + ", expected " + std::to_string(expected));
        ++offset_;
        gives_back_what_was_read_ = true;
        return c;
    }

    void push_back(char c) {
        pending_ = Pending::push_back;
        quillet::push_back_char(scanner_, c);
        pending_ = Pending::none;
        gives_back_what_was_read_ = false;
        if (offset_ > 0) {
            unread_[--offset_] = c;
        } else {
            unread_.insert(unread_.begin(), c);
        }
    }

    // The rest of a TITLE text (to ';' or a newline) or of a REM or ASM line,
    // its terminator given back.
    void statement_text(bool title) {
        for (;;) {
            std::int16_t c = raw();
            if (c == quillet::end_of_input) {
                return;
            }
            if (c == '\n' || (title && c == ';')) {
                push_back(static_cast<char>(c));
                return;
            }
        }
    }

    // One script byte: nothing; raw reads with some given back; a byte given
    // back; or the rest of a line read and its newline given back.
    bool script_step() {
        if (script_at_ == script_.size()) {
            return false;
        }
        const auto op = static_cast<unsigned char>(script_[script_at_++]);
        switch (op & 3) {
        case 0: break;
        case 1: {
            std::vector<char> taken;
            for (int n = (op >> 2) & 15; n > 0; --n) {
                std::int16_t c = raw();
                if (c == quillet::end_of_input) {
                    break;
                }
                taken.push_back(static_cast<char>(c));
            }
            for (std::size_t n = std::min<std::size_t>(op >> 6, taken.size()); n > 0; --n) {
                push_back(taken.back());
                taken.pop_back();
            }
            break;
        }
        case 2: {
            char c = script_at_ < script_.size() ? script_[script_at_++] : ' ';
            for (int n = ((op >> 2) & 7) + 1; n > 0; --n) {
                push_back(c);
            }
            break;
        }
        case 3: statement_text(false); break;
        }
        return true;
    }

    std::string unread_;
    std::size_t offset_ = 0;
    std::string_view script_;
    std::size_t script_at_ = 0;
    Pending pending_ = Pending::none;
    // The last operation was a raw read that took a character: giving one
    // back now, as TITLE, REM and ASM do, always finds room.
    bool gives_back_what_was_read_ = false;
    std::set<std::string> seen_;
    std::vector<std::string> names_;

    Messages messages_;
    quillet::TextReader reader_;
    quillet::Console console_;
    quillet::VariableTable variables_;
    quillet::Scanner scanner_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view source = input;
    std::string_view script;
    std::size_t at = input.find("\n@@\n");
    if (at != std::string_view::npos) {
        source = input.substr(0, at);
        script = input.substr(at + 4);
    }
    ScannerRun(source, script).run();
    return 0;
}
