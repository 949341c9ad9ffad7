// Runs the compiler's own parser, scanner and code generator over a source
// held in memory (the code goes to memory and is dropped) and builds the
// ProgramModel from what the parser does.
#pragma once

#include <string>

#include "program_model.h"
#include "source_text.h"

namespace quillet::check {

struct WatchResult {
    ProgramModel model;
    // Set when the compiler would stop at once: a token too long for its
    // scanner buffer (its message), or memory ran out.
    std::string fatal_message;
    std::size_t fatal_offset = 0;
};

WatchResult watch_parse(const SourceText& source);

}  // namespace quillet::check
