// The dialect's grammar: sixty numbered rules with their actions, the
// operator precedences, and the parse tables built from them once.
#pragma once

#include <cstdint>
#include <vector>

#include "lalr_tables.h"
#include "token_codes.h"

namespace quillet {

// The grammar, with rule N of the dialect at index N (index 0 is the
// augmented start rule).
const Grammar& basic_grammar();

// The rules that must be reduced without reading a look-ahead token.
const std::vector<int>& rules_reduced_without_lookahead();

// Parse tables of basic_grammar(), built and checked when the compiler is
// built (the generated tables source).
const ParseTables& basic_parse_tables();

// The terminal of a token code; codes that no rule uses map to a terminal
// that no state shifts.
int terminal_of(TokenCode code);

}  // namespace quillet
