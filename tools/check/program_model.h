// What the checker learns about a program by watching the compiler's parser
// run over it: the tokens with their places in the source, the statements
// with the tokens they span, the numbered lines, the loops as the compiler
// pairs them, and the syntax errors the compiler reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "token_codes.h"

namespace quillet::check {

constexpr std::size_t no_index = static_cast<std::size_t>(-1);

struct Token {
    TokenCode code = 0;
    std::string text;     // as written; a stray byte is its one byte
    std::size_t offset;   // of its first character in the source text
    // The BASIC line the compiler counts this token in (an index into
    // ProgramModel::line_names).
    std::size_t line;
};

// The grammar's statement rules the checker looks at.
enum StatementRule : int {
    assign_variable = 9,
    assign_register = 11,
    for_loop = 14,
    next_loop = 15,
    if_jump = 16,
    goto_line = 17,
    gosub_line = 18,
    return_statement = 19,
    read_statement = 21,
    print_statement = 23,
    title_statement = 25,
    remark = 26,
    asm_line = 27,
    mem_write = 28,
    call_statement = 30,
    end_statement = 31,
};

struct Statement {
    int rule = 0;
    std::size_t first = 0;  // its tokens: [first, end)
    std::size_t end = 0;
    // Parsed around a syntax error: the compiler may have compiled it, but
    // not as written.
    bool damaged = false;
    std::string raw_text;  // the text of an ASM line
    // For a memory write: the constant address bytes, when they are constants.
    std::size_t mem_high = no_index;
    std::size_t mem_low = no_index;
    // For FOR: the NEXT that closes it; for NEXT: the FOR it closes.
    std::size_t partner = no_index;
};

struct LineLabel {
    std::size_t token;  // the line's NUMBER
};

struct SyntaxError {
    std::size_t token;  // where the parser detected it
    // Where the mistake is: the detecting token, or the one before it when
    // a statement broke off at the end of a physical line.
    std::size_t place;
    std::size_t line;   // the line the compiler names
    std::string hint;   // what to write instead, when the line shows a known habit
};

struct Constant {
    std::size_t token;
    bool address_byte = false;  // a high or low byte of MEM[...]
    bool damaged = false;
};

struct Use {
    std::size_t token;
    bool damaged = false;
};

struct ProgramModel {
    std::vector<Token> tokens;
    std::vector<std::string> line_names{"0"};
    std::vector<Statement> statements;  // in source order
    std::vector<LineLabel> labels;      // in source order
    std::vector<SyntaxError> syntax_errors;
    std::vector<std::size_t> error_tokens;  // every syntax error detected, reported or not
    std::vector<bool> line_has_error;       // per line_names entry
    std::vector<Constant> constants;
    std::vector<Use> reads;        // variables read
    std::vector<Use> assignments;  // variables given a value
    std::vector<std::size_t> routine_calls;  // ROUTINE tokens
    std::vector<std::size_t> zero_in_title;  // TITLE tokens whose text holds a zero byte
    std::size_t stack_overflow = no_index;   // the token at which the parser gave up
    // Where the source text ends (a finding at the end of the program).
    std::size_t source_end = 0;
};

}  // namespace quillet::check
