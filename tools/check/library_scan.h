// What the checker needs from the library files named with -l: the labels
// they define, and the labels that stand on a line the compiler's push/pop
// filter leaves out of the assembly file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text_file.h"

namespace quillet::check {

struct LibraryLabel {
    std::string name;
    int physical_line = 0;
    // The line is part of a push/pop pair that the filter removes.
    bool filtered_out = false;
};

struct Library {
    std::string path;
    std::vector<LibraryLabel> labels;
};

// One piece as the compiler's filter reads it: a line, or 255 characters of
// a longer one; its text ends at a zero byte.
struct Piece {
    std::string_view text;
    bool ends_line = false;  // the piece ends its physical line
    bool dropped = false;    // half of a push/pop pair that the filter leaves out
};

// Reads `input` to its end piece by piece, as the filter does.
void visit_filtered_pieces(TextReader& input, const std::function<void(const Piece&)>& visit);

// Reads `path` as the compiler copies it (text mode, piece by piece through
// its filter); false when it cannot be opened.
bool scan_library(const std::string& path, Library& library);

// The label a line defines: the name before a ':' at its start (after blanks
// and tabs), or an empty text.
std::string label_of_line(std::string_view line);

}  // namespace quillet::check
