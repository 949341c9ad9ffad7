// The text of a syntax-error message: the token where the parser stopped and,
// when the statement shows a habit from other BASICs or a beginner's slip,
// what to write instead.  The hints stand in one table, one row each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "program_model.h"

namespace quillet::check {

struct HintContext {
    const Token* error = nullptr;  // the token the parser could not take
    // The tokens read before it, nearest first, as far as the checker still
    // holds them.
    std::vector<const Token*> before;
    // The parser was between statements: a line number, ':' or the end was due.
    bool at_line_start = false;
    // Otherwise the first token of the statement in progress (the error
    // token itself when the statement has not begun).
    const Token* first = nullptr;

    const Token* previous() const { return before.empty() ? nullptr : before[0]; }
    bool in_statement() const { return !at_line_start && first != nullptr && first->index < error->index; }
};

// The token where the mistake is: the one the parser stopped at, or one
// before it when a statement broke off at the end of a physical line.
const Token& error_place(const HintContext& context);

// The hint, or an empty text when none fits.
std::string syntax_hint(const HintContext& context);

// The hints' titles, as the manual page lists them.
std::vector<std::string> hint_titles();

// How a token is named in a message: 'PRINT', the end of the program, a byte.
std::string describe_token(const Token& token);

// The word of a keyword or register token as the scanner's rules spell it
// ("PRINT"), or an empty text for other codes.
std::string keyword_word(TokenCode code);

// `name` in upper case (a to z only, as the scanner folds letters).
std::string upper(std::string name);

}  // namespace quillet::check
