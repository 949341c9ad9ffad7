// The text of a syntax-error message: the token where the parser stopped and,
// when the statement shows a habit from other BASICs, what to write instead.
#pragma once

#include <cstddef>
#include <string>

#include "program_model.h"
#include "source_text.h"

namespace quillet::check {

struct HintContext {
    std::size_t error = 0;  // the token the parser could not take
    // The parser was between statements: a line number, ':' or the end was due.
    bool at_line_start = false;
    // Otherwise the first token of the statement in progress.
    std::size_t statement_first = 0;
};

// The token where the mistake is: the one the parser stopped at, or the one
// before it when a statement broke off at the end of a physical line.
std::size_t error_place(const ProgramModel& model, const SourceText& source, const HintContext& context);

// The hint, or an empty text when none fits.
std::string syntax_hint(const ProgramModel& model, const SourceText& source, const HintContext& context);

// How a token is named in a message: 'PRINT', the end of the program, a byte.
std::string describe_token(const Token& token);

// The word of a keyword or register token as the scanner's rules spell it
// ("PRINT"), or an empty text for other codes.
std::string keyword_word(TokenCode code);

// `name` in upper case (a to z only, as the scanner folds letters).
std::string upper(std::string name);

}  // namespace quillet::check
