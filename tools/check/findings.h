// The checks: from what the parse showed (and the libraries), every finding
// with its place, in source order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "library_scan.h"
#include "parse_watch.h"
#include "source_text.h"

namespace quillet::check {

struct Finding {
    bool error = false;
    std::size_t offset = 0;  // in the source text; orders the findings
    std::string line;        // the BASIC line number the message names
    std::string text;
};

// Findings about the program, in source order.  `libraries_given`: routine
// calls are checked against the libraries only when some were named.
std::vector<Finding> check_program(const SourceText& source, const WatchResult& watch,
                                   const std::vector<Library>& libraries, bool libraries_given);

struct LibraryFinding {
    std::string path;
    int physical_line = 0;
    std::string text;
};

// Labels that the push/pop filter removes from a library's copy.
std::vector<LibraryFinding> check_libraries(const std::vector<Library>& libraries);

}  // namespace quillet::check
