// The parser: runs the dialect's LALR(1) automaton over the tokens of the
// scanner and performs each rule's code-generation action as the rule is
// reduced.  Syntax errors are reported with the current line number; the
// parser recovers and goes on.
#pragma once

#include <cstdint>

#include "code_generator.h"
#include "diagnostics.h"
#include "scanner.h"

namespace quillet {

struct ParserContext {
    Scanner* scanner;
    CodeGenerator* generator;
    LineReporter* reporter;
};

// 0 when the end of input was accepted, 1 when the parse was abandoned.
std::int16_t parse_program(ParserContext& context);

}  // namespace quillet
