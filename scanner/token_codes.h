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

}  // namespace quillet
