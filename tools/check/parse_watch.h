// Runs the compiler's own scanner, parser and code generator over a source
// as it streams in (the code is dropped) and checks the program from what
// the parser does, keeping only what the findings need.
#pragma once

#include <vector>

#include "findings.h"
#include "library_scan.h"
#include "text_file.h"

namespace quillet::check {

// Every finding about the program read from `source`, in source order.
// `libraries_given`: routine calls are checked against the libraries only
// when some were named.
std::vector<Finding> check_program(TextReader& source, const std::vector<Library>& libraries,
                                   bool libraries_given);

}  // namespace quillet::check
