// The program's variables: every distinct name the scanner meets, letter case
// of a to z ignored, the first spelling kept.  After the parse the code
// generator writes them as the data segment, most recently added first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class VariableTable {
public:
    // Enters `name` unless a name equal to it but for letter case is there.
    void add_variable(std::string_view name);

    // The names in the order they were first met.
    const std::vector<std::string>& names() const { return names_; }
    // The names, most recent first, as the data segment lists them.
    std::vector<std::string> variable_list() const;
    std::size_t size() const { return names_.size(); }

    // Empties the table and gives its memory back.
    void clear();

private:
    void grow_index();
    std::size_t slot_of(std::string_view name, std::uint64_t hash) const;

    // Names in order of first occurrence; the list runs from the back.
    std::vector<std::string> names_;
    // The hash of each name, case folded, so that growing the index and
    // probing it compare names only where the hashes agree.
    std::vector<std::uint64_t> hashes_;
    // Open-addressing index over names_: entry i + 1 names names_[i], 0 is empty.
    std::vector<std::uint32_t> index_;
};

}  // namespace quillet
