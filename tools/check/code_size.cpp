#include "code_size.h"

#include <algorithm>
#include <array>

namespace quillet::check {

namespace {

std::string lower(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) {
        return {};
    }
    const std::size_t to = text.find_last_not_of(" \t");
    return text.substr(from, to - from + 1);
}

// An operand that names no byte of its own in the instruction: the
// accumulator, the carry, a working register, or one reached through R0/R1.
bool in_opcode(std::string_view operand) {
    const std::string o = lower(trimmed(operand));
    return o == "a" || o == "c" || o == "ab" || o == "dptr" || o == "@r0" || o == "@r1" || o == "@dptr" ||
           o == "@a+dptr" || o == "@a+pc" || (o.size() == 2 && o[0] == 'r' && o[1] >= '0' && o[1] <= '7');
}

struct Mnemonic {
    const char* name;
    int bytes;  // the fewest, whatever the operands
};

// Mnemonics whose size does not depend on their operands as written here.
constexpr std::array<Mnemonic, 21> fixed_sizes = {{
    {"lcall", 3}, {"ljmp", 3}, {"acall", 2}, {"ajmp", 2}, {"sjmp", 2}, {"jz", 2},   {"jnz", 2},
    {"jc", 2},    {"jnc", 2},  {"jb", 3},    {"jnb", 3},  {"jbc", 3},  {"cjne", 3}, {"djnz", 2},
    {"movx", 1},  {"movc", 1}, {"mul", 1},   {"div", 1},  {"nop", 1},  {"ret", 1},  {"reti", 1},
}};

// Data bytes of a .db or .dw list; a quoted text counts none.
int data_bytes(std::string_view operands, int each) {
    if (operands.find_first_of("\"'") != std::string_view::npos || trimmed(operands).empty()) {
        return 0;
    }
    return each * static_cast<int>(1 + std::count(operands.begin(), operands.end(), ','));
}

}  // namespace

int CodeSize::line_bytes(std::string_view line) {
    line = line.substr(0, line.find(';'));
    // A label before the instruction.
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos &&
                                                   line.substr(0, colon).find_first_of(" \t") == std::string_view::npos) {
        line.remove_prefix(colon + 1);
    }
    line = trimmed(line);
    const std::size_t gap = line.find_first_of(" \t");
    const std::string mnemonic = lower(line.substr(0, gap));
    const std::string_view operands = gap == std::string_view::npos ? std::string_view() : trimmed(line.substr(gap));
    if (mnemonic.empty()) {
        return 0;
    }
    if (mnemonic == ".db") {
        return data_bytes(operands, 1);
    }
    if (mnemonic == ".dw") {
        return data_bytes(operands, 2);
    }
    for (const Mnemonic& m : fixed_sizes) {
        if (mnemonic == m.name) {
            return m.bytes;
        }
    }
    const std::size_t comma = operands.find(',');
    const std::string_view first = operands.substr(0, comma);
    const std::string_view second = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
    if (mnemonic == "mov") {
        if (lower(trimmed(first)) == "dptr") {
            return 3;
        }
        const bool first_direct = !in_opcode(first);
        const bool second_direct = !in_opcode(second);
        return first_direct && second_direct ? 3 : first_direct || second_direct ? 2 : 1;
    }
    if (mnemonic == "add" || mnemonic == "addc" || mnemonic == "subb" || mnemonic == "anl" || mnemonic == "orl" ||
        mnemonic == "xrl" || mnemonic == "xch") {
        return in_opcode(first) && in_opcode(second) ? 1 : 2;
    }
    if (mnemonic == "inc" || mnemonic == "dec" || mnemonic == "clr" || mnemonic == "cpl" || mnemonic == "setb" ||
        mnemonic == "rl" || mnemonic == "rlc" || mnemonic == "rr" || mnemonic == "rrc" || mnemonic == "swap" ||
        mnemonic == "da" || mnemonic == "xchd") {
        return in_opcode(first) ? 1 : 2;
    }
    // push and pop (a pair may be filtered out), directives, and whatever
    // else an ASM line holds: none.
    return 0;
}

void CodeSize::line(std::string_view text) {
    if (!known_) {
        return;
    }
    const std::string word = lower(trimmed(text.substr(0, text.find(';'))).substr(0, 8));
    if (word.rfind(".code", 0) == 0) {
        in_code_ = true;
        return;
    }
    if (word.rfind(".org", 0) == 0) {
        // The program header's origin; any later one moves the code.
        if (bytes_ != 0 || !in_code_) {
            known_ = false;
            return;
        }
        const std::string_view directive = trimmed(text);
        const std::string_view value = trimmed(directive.substr(std::min(directive.size(), std::size_t{4})));
        origin_ = 0;
        for (char c : value.rfind("h'", 0) == 0 ? value.substr(2) : std::string_view()) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0 || origin_ > 0xffffff) {
                known_ = false;
                return;
            }
            origin_ = origin_ * 16 + digit;
        }
        return;
    }
    if (word.rfind(".segment", 0) == 0 || word.rfind(".memory", 0) == 0 || word.rfind(".area", 0) == 0) {
        known_ = false;
        return;
    }
    if (in_code_) {
        bytes_ += line_bytes(text);
    }
}

void CodeSize::take(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(bytes);
            return;
        }
        std::string_view piece = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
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
