// The dialect's grammar (parser/grammar.h) in the form the table builder
// takes, and what the builder and the generated tables need from its rows.
#pragma once

#include <cstdint>
#include <vector>

#include "lalr_tables.h"
#include "token_codes.h"

namespace quillet {

// The grammar, with rule N of the dialect at index N (index 0 is the
// augmented start rule) and its symbols numbered as the generated tables
// number them.
const Grammar& basic_grammar();

// The rules whose rows ask for their action to run before the next token is read.
const std::vector<int>& rules_reduced_before_next_token();

// The terminal of each token code 0 .. STRAY_BYTE.
std::vector<std::int8_t> terminals_of_codes();

}  // namespace quillet
