/*
 * Cuts a stream of assembly text into lines and adds up the fewest bytes each line can take.
 * take() joins pieces that arrive cut anywhere, line() follows the directives that set the origin
 * and open the code, and line_bytes() prices one line from its mnemonic and operands. Words are
 * compared as packed 64-bit keys, so that a switch can choose among them. Once known_ is false,
 * further lines are skipped, and nothing here sets it back.
 */
#include "code_size.h"

#include <cstring>

namespace quillet::check {

namespace {

// Up to eight characters, letters in lower case, packed into one number: a
// word compared in one step.
constexpr std::uint64_t key(std::string_view word) {
    std::uint64_t packed = 0;
    // A longer word would push its first letters out of the 64 bits and could then equal another
    // word's key. It gets all ones instead, which no case label here has; the longest word tested,
    // .segment, has exactly eight characters.
    if (word.size() > 8) {
        return ~std::uint64_t{0};
    }
    for (char c : word) {
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        // "jz" becomes 0x6a and then 0x6a7a. The cast to unsigned char keeps a character above 127
        // from spreading its sign over the bytes already packed.
        packed = packed << 8 | static_cast<unsigned char>(folded);
    }
    return packed;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && blank(text[from])) {
        ++from;
    }
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    return text.substr(from, to - from);
}

// An operand that names no byte of its own in the instruction: the
// accumulator, the carry, a working register, or one reached through R0/R1.
bool in_opcode(std::string_view operand) {
    // Everything else, such as #5 or a direct address, is taken to need a byte of its own. An
    // empty operand has key 0 and so returns false too.
    switch (key(trimmed(operand))) {
    case key("a"): case key("c"): case key("ab"): case key("dptr"): case key("@r0"): case key("@r1"):
    case key("@dptr"): case key("@a+dptr"): case key("@a+pc"): case key("r0"): case key("r1"): case key("r2"):
    case key("r3"): case key("r4"): case key("r5"): case key("r6"): case key("r7"): return true;
    default: return false;
    }
}

// Data bytes of a .db or .dw list; a quoted text counts none.
int data_bytes(std::string_view operands, int each) {
    if (operands.find_first_of("\"'") != std::string_view::npos || trimmed(operands).empty()) {
        return 0;
    }
    // Commas separate the items: "1,2,3" has two commas and three items, 3 bytes for .db and 6 for
    // .dw.
    int items = 1;
    for (char c : operands) {
        items += c == ',' ? 1 : 0;
    }
    return each * items;
}

}  // namespace

int CodeSize::line_bytes(std::string_view line) {
    if (const std::size_t comment = line.find(';'); comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    // A label before the instruction.
    std::size_t i = 0;
    // The scan stops at the first blank or colon, so only a label that starts in the first column
    // is cut off; an indented line stops at i = 0 and goes on whole.
    while (i < line.size() && !blank(line[i]) && line[i] != ':') {
        ++i;
    }
    if (i < line.size() && line[i] == ':') {
        line.remove_prefix(i + 1);
    }
    line = trimmed(line);
    std::size_t gap = 0;
    while (gap < line.size() && !blank(line[gap])) {
        ++gap;
    }
    const std::uint64_t mnemonic = key(line.substr(0, gap));
    const std::string_view operands = trimmed(line.substr(gap));
    const std::size_t comma = operands.find(',');
    const std::string_view first = operands.substr(0, comma);
    const std::string_view second = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
    switch (mnemonic) {
    case key("lcall"): case key("ljmp"): case key("jb"): case key("jnb"): case key("jbc"): case key("cjne"):
        return 3;
    // Where a mnemonic has forms of different length, the shortest counts: djnz takes 2 bytes with
    // a register and 3 with a direct address.
    case key("acall"): case key("ajmp"): case key("sjmp"): case key("jz"): case key("jnz"): case key("jc"):
    case key("jnc"): case key("djnz"):
        return 2;
    case key("movx"): case key("movc"): case key("mul"): case key("div"): case key("nop"): case key("ret"):
    case key("reti"):
        return 1;
    case key("mov"): {
        if (key(trimmed(first)) == key("dptr")) {
            return 3;
        }
        // "mov r7,a" gives 1, "mov a,#0" gives 2 and "mov 0x20,#1" gives 3.
        const int direct = (in_opcode(first) ? 0 : 1) + (in_opcode(second) ? 0 : 1);
        return 1 + direct;
    }
    case key("add"): case key("addc"): case key("subb"): case key("anl"): case key("orl"): case key("xrl"):
    case key("xch"):
        return in_opcode(first) && in_opcode(second) ? 1 : 2;
    case key("inc"): case key("dec"): case key("clr"): case key("cpl"): case key("setb"): case key("rl"):
    case key("rlc"): case key("rr"): case key("rrc"): case key("swap"): case key("da"): case key("xchd"):
        return in_opcode(first) ? 1 : 2;
    case key(".db"): return data_bytes(operands, 1);
    case key(".dw"): return data_bytes(operands, 2);
    // push and pop (a pair may be filtered out), other directives, and
    // whatever else an ASM line holds: none.
    default: return 0;
    }
}

void CodeSize::line(std::string_view text) {
    if (!known_) {
        return;
    }
    const std::string_view directive = trimmed(text);
    if (directive.empty() || directive[0] != '.') {
        if (in_code_) {
            bytes_ += line_bytes(text);
        }
        return;
    }
    std::size_t gap = 0;
    while (gap < directive.size() && !blank(directive[gap]) && directive[gap] != ';') {
        ++gap;
    }
    // A label such as .L10: starts with a dot as well. It falls to the default case, where
    // line_bytes() cuts it off and counts the instruction after it.
    switch (key(directive.substr(0, gap))) {
    case key(".code"): in_code_ = true; return;
    case key(".org"): break;
    case key(".segment"): case key(".memory"): case key(".area"): known_ = false; return;
    default:
        if (in_code_) {
            bytes_ += line_bytes(text);
        }
        return;
    }
    // The program header's origin; any later one moves the code.
    if (bytes_ != 0 || !in_code_) {
        known_ = false;
        return;
    }
    std::string_view value = trimmed(directive.substr(gap));
    if (value.substr(0, 2) != "h'") {
        known_ = false;
        return;
    }
    origin_ = 0;
    for (char c : value.substr(2)) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // Testing before the multiplication keeps origin_ at or below 0xfffffff, however many
        // digits follow; h'8000 gives 32768. Any other character after the prefix, even a blank
        // before a comment, ends the count.
        if (digit < 0 || origin_ > 0xffffff) {
            known_ = false;
            return;
        }
        origin_ = origin_ * 16 + digit;
    }
}

void CodeSize::take(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
        if (newline == nullptr) {
            // Text without its newline waits here and is not yet in the count.
            partial_.append(bytes);
            return;
        }
        const auto end = static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data());
        std::string_view piece = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        // From here piece views partial_ itself, so partial_ may be cleared only after line() has
        // returned.
        if (!partial_.empty()) {
            partial_.append(piece);
            piece = partial_;
        }
        if (!piece.empty() && piece.back() == '\r') {
            piece.remove_suffix(1);
        }
        line(piece);
        partial_.clear();
    }
}

}  // namespace quillet::check
