// The parser: runs the dialect's LALR(1) automaton over the tokens of the
// scanner and performs each rule's code-generation action as the rule is
// reduced.  Syntax errors are reported with the current line number; the
// parser recovers and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code_generator.h"
#include "diagnostics.h"
#include "scanner.h"

namespace quillet {

// Follows a parse step by step without taking part in it: told of every token
// read, every shift, every reduction (after its action, while its right side
// is still on the stacks), every entry that error recovery pops and every
// syntax error.  The compiler runs without one; the checker uses it to see the
// program as the parser sees it.
class ParseObserver {
public:
    virtual ~ParseObserver() = default;
    virtual void token_read(TokenCode code) = 0;
    // The look-ahead token was pushed on the stacks.
    virtual void token_shifted() = 0;
    // `recovering`: fewer than three tokens shifted since the last syntax error.
    virtual void rule_reduced(int rule, std::size_t length, bool recovering) = 0;
    virtual void entry_popped() = 0;
    // A syntax error at the look-ahead token; `reported` when a message was written.
    virtual void syntax_error(bool reported) = 0;
    virtual void stack_overflowed() = 0;
};

struct ParserContext {
    Scanner* scanner;
    CodeGenerator* generator;
    LineReporter* reporter;
    ParseObserver* observer = nullptr;
};

// 0 when the end of input was accepted, 1 when the parse was abandoned.
std::int16_t parse_program(ParserContext& context);

}  // namespace quillet
