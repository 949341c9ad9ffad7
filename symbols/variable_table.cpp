#include "variable_table.h"

namespace quillet {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint64_t folded_hash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(fold(c))) * 1099511628211ULL;
    }
    return hash;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t VariableTable::slot_of(std::string_view name, std::uint64_t hash) const {
    std::size_t mask = index_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (index_[slot] != 0 &&
           !(hashes_[index_[slot] - 1] == hash && same_name(names_[index_[slot] - 1], name))) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void VariableTable::grow_index() {
    std::vector<std::uint32_t> old(index_.empty() ? 64 : index_.size() * 2, 0);
    old.swap(index_);
    for (std::uint32_t entry : old) {
        if (entry != 0) {
            index_[slot_of(names_[entry - 1], hashes_[entry - 1])] = entry;
        }
    }
}

// Running out of memory here ends the run as anywhere else: the driver
// reports it.
void VariableTable::add_variable(std::string_view name) {
    if ((names_.size() + 1) * 2 > index_.size()) {
        grow_index();
    }
    const std::uint64_t hash = folded_hash(name);
    std::size_t slot = slot_of(name, hash);
    if (index_[slot] != 0) {
        return;
    }
    names_.emplace_back(name);
    hashes_.push_back(hash);
    index_[slot] = static_cast<std::uint32_t>(names_.size());
}

void VariableTable::clear() {
    std::vector<std::string>().swap(names_);
    std::vector<std::uint32_t>().swap(index_);
    std::vector<std::uint64_t>().swap(hashes_);
}

std::vector<std::string> VariableTable::variable_list() const {
    return std::vector<std::string>(names_.rbegin(), names_.rend());
}

}  // namespace quillet
