// A source or library file as the compiler reads it (text mode: carriage
// returns dropped, a Ctrl-Z ends it), held whole in memory, with the physical
// line of every position.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillet::check {

struct SourceText {
    std::string text;
    // Offset of the first character of each physical line.
    std::vector<std::size_t> line_starts{0};

    // The physical line (1-based) that holds `offset`.
    int physical_line(std::size_t offset) const;
};

// Reads `path` through the compiler's text-mode reader; false when the file
// cannot be opened (or is a directory).
bool read_source_text(const char* path, SourceText& source);

// The same for a text held in memory.
SourceText source_from_memory(std::string bytes);

}  // namespace quillet::check
