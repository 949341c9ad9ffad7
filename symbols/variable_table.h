// The program's variables: every distinct name the scanner meets, letter case
// of a to z ignored, the first spelling kept.  After the parse the driver
// writes them as the data segment, most recently added first, and the table
// is emptied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "text_file.h"

namespace quillet {

class VariableTable {
public:
    explicit VariableTable(const Console& console) : console_(&console) {}

    // Enters `name` unless a name equal to it but for letter case is there.
    void add_variable(std::string_view name);

    // Writes the data segment with `data_origin` and empties the table.
    void write_data_segment(TextWriter& asm_stream, std::int32_t data_origin);

    // The names, most recent first, as the data segment lists them.
    std::vector<std::string> variable_list() const;
    std::size_t size() const { return names_.size(); }

private:
    void grow_index();
    std::size_t slot_of(std::string_view name, std::uint64_t hash) const;

    const Console* console_;
    // Names in order of first occurrence; the list runs from the back.
    std::vector<std::string> names_;
    // The hash of each name, case folded, so that growing the index and
    // probing it compare names only where the hashes agree.
    std::vector<std::uint64_t> hashes_;
    // Open-addressing index over names_: entry i + 1 names names_[i], 0 is empty.
    std::vector<std::uint32_t> index_;
};

}  // namespace quillet
