// Token codes shared by the scanner and the parser.  0 is the end of the
// input, 1 to 127 a single character delivered as its own code, and the
// named tokens follow from 258 in this fixed order.
#pragma once

#include <cstdint>

namespace quillet {

using TokenCode = std::int16_t;

enum : TokenCode {
    END_OF_INPUT = 0,
    ASM = 258,
    SFR,
    NUMBER,
    FOR,
    TO,
    NEXT,
    IF,
    THEN,
    GOTO,
    GOSUB,
    RETURN,
    READ,
    PRINT,
    TITLE,
    REM,
    MEMREF,
    ROUTINE,
    END,
    VARIABLE,
    GT,
    LT,
    EQ,
    COMMA,
    LPAREN,
    RPAREN,
    MOD,
    OR,
    AND,
    XOR,
    // A byte 0 or 128 to 255 in token position: a token of its own that no
    // grammar rule uses, so the parser reports it as a syntax error.
    STRAY_BYTE = 287,
};

// The parser's tables map the codes 0 .. STRAY_BYTE to terminals, the
// generated token automaton holds the named codes, and single characters
// keep their own codes: these facts must not drift apart.
static_assert(ASM > 255, "a named token code must not be taken for a single character");
static_assert(XOR == ASM + 28, "the named tokens follow one another from ASM");
static_assert(STRAY_BYTE == XOR + 1, "a stray byte has the last code, where the code tables end");

}  // namespace quillet
