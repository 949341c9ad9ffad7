// The parser's tables in the form its engine runs on (parser/parse_tables.h):
// the builder's shifts, gotos and default reductions folded into one row of
// steps per state, and per rule what a reduction needs besides its action.
#pragma once

#include <cstdint>
#include <vector>

#include "lalr_tables.h"
#include "parse_tables.h"

namespace quillet {

struct ParseSteps {
    ParseStepLayout layout;
    std::vector<std::int16_t> steps;  // layout.state_count rows of layout.row_size
    std::vector<RuleShape> rule_shapes;
};

// Encodes `tables`, built from `grammar`; throws GrammarError when the
// automaton does not fit the form (too many states for a 16-bit row, an end
// of input shifted anywhere but where it is accepted).
ParseSteps encode_parse_steps(const Grammar& grammar, const ParseTables& tables);

}  // namespace quillet
