// The dialect's grammar: sixty numbered rules with their actions, the
// operator precedences, and the parse tables built from them once.
#pragma once

#include <cstdint>

#include "lalr_tables.h"
#include "token_codes.h"

namespace quillet {

// The grammar, with rule N of the dialect at index N (index 0 is the
// augmented start rule).
const Grammar& basic_grammar();

// Parse tables of basic_grammar(), built and checked once.
const ParseTables& basic_parse_tables();

// The terminal of a token code; codes that no rule uses map to a terminal
// that no state shifts.
int terminal_of(TokenCode code);

}  // namespace quillet
