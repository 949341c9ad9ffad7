// The program's variables: every distinct name the scanner meets, letter case
// of a to z ignored, the first spelling kept.  After the parse the code
// generator writes them as the data segment, most recently added first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class VariableTable {
public:
    // Enters `name` unless a name equal to it but for letter case is there.
    void add_variable(std::string_view name);
    // The same for a name of letters and digits only, as the scanner's
    // names are: their letter case is dropped with fewer operations.
    void add_scanned_variable(std::string_view name);
    // add_scanned_variable for a name (of at least one character) followed
    // by at least seven readable bytes of any value, as in the scanner's
    // buffer: its first eight characters are read in one load, and a name
    // already there, the commonest case, is found inline without a call.
    void add_scanned_variable_in_place(std::string_view name);

    // The name met `i`-th (from 0) among the distinct names.
    std::string_view name(std::size_t i) const {
        const Entry& e = entry(i);
        return std::string_view(text_of(e), e.length);
    }
    // Each name's text is followed by at least this many readable bytes, so
    // that a short name can be copied in one fixed-size move.
    static constexpr std::size_t readable_after_name = 16;

    // The names, most recent first, as the data segment lists them.
    std::vector<std::string> variable_list() const;
    std::size_t size() const { return count_; }

    // Empties the table and gives its memory back.
    void clear();

private:
    // A name in the arena, with its first eight characters folded (a to z
    // in upper case, zeros behind a shorter name): most names are no longer,
    // and a probe tells them apart by the length and this one word.
    struct Entry {
        std::uint64_t head;
        std::uint32_t offset;  // in the arena, counted over its chunks
        std::uint32_t length;
    };
    static constexpr std::size_t entries_per_chunk = 4096;
    static constexpr std::size_t arena_chunk_size = 1 << 16;
    static constexpr std::size_t first_index_size = 256;

    const Entry& entry(std::size_t i) const { return entry_chunks_[i / entries_per_chunk][i % entries_per_chunk]; }
    const char* text_of(const Entry& e) const {
        return arena_chunks_[e.offset / arena_chunk_size].get() + e.offset % arena_chunk_size;
    }
    std::uint32_t hash_of(const Entry& e) const;
    // `head` is the name's first eight characters folded.
    void add_with_head(std::string_view name, std::uint64_t head);
    // Whether the name is there; if not, `slot` is the empty slot where its
    // probe ended.
    bool find(std::string_view name, std::uint64_t head, std::uint32_t hash, std::size_t& slot) const;
    // Enters a name that find did not find.
    void add_new(std::string_view name, std::uint64_t head, std::uint32_t hash, std::size_t slot);
    void enter(std::string_view name, std::uint64_t head, std::uint32_t hash, std::size_t slot);
    void find_room();
    void grow_index();
    std::size_t free_slot(std::uint32_t hash) const;
    std::uint32_t store_text(std::string_view name);

    std::size_t count_ = 0;
    // Entries in order of first occurrence, in chunks that never move, so
    // that growing copies nothing.
    std::vector<std::unique_ptr<Entry[]>> entry_chunks_;
    // The names' characters, in chunks that never move; a name longer than
    // a chunk takes a run of them under one allocation.
    std::vector<std::unique_ptr<char[]>> arena_chunks_;
    std::size_t arena_used_ = arena_chunk_size;
    // Where most new names go without a check beyond these: the names that
    // fit before the index grows or the entry chunk is full, the next free
    // entry, and the last arena chunk with its offset.  find_room sets them
    // after each entry made the long way.
    std::size_t quick_entries_ = 0;
    Entry* next_entry_ = nullptr;
    char* arena_top_ = nullptr;
    std::size_t arena_top_offset_ = 0;
    // Open-addressing index, at most half full: 0 is empty, else the slot's
    // low bits (those of the slot number) hold i + 1 for entry i, which is
    // less than the index size, and its high bits those of the name's hash:
    // a probe past another name's slot rarely needs that entry.
    std::uint32_t slot_value(std::uint32_t hash, std::size_t i) const {
        const auto mask = static_cast<std::uint32_t>(index_size_ - 1);
        return (hash & ~mask) | static_cast<std::uint32_t>(i + 1);
    }
    // Taken zeroed from calloc, which gets large blocks as fresh zero pages.
    struct FreeMemory {
        void operator()(std::uint32_t* block) const { std::free(block); }
    };
    std::unique_ptr<std::uint32_t[], FreeMemory> own_index_;
    // The index in use: before the first name, a single empty slot that is
    // only read (entering a name grows the index first).
    static const std::uint32_t no_slots[1];
    const std::uint32_t* index_ = no_slots;
    std::size_t index_size_ = 1;
};

namespace variable_table_detail {

// fold_word for words of letters, digits and zeros: the letters are the
// bytes with bit 6 set, and lose the case bit below it.
inline std::uint64_t fold_letters_and_digits(std::uint64_t word) {
    constexpr std::uint64_t bit6 = 0x4040404040404040ULL;
    return word & ~((word & bit6) >> 1);
}

// The case-folded hash of a name from its head and its further characters:
// a name of up to eight characters costs a multiplication.  The high half
// of the product is taken, where every bit of the words has had its effect.
inline std::uint32_t finish_hash(std::uint64_t mixed) {
    return static_cast<std::uint32_t>((mixed * 0x9e3779b97f4a7c15ULL) >> 32);
}

std::uint32_t long_name_hash(std::uint64_t head, std::string_view name);

inline std::uint32_t folded_hash(std::uint64_t head, std::string_view name) {
    return name.size() <= 8 ? finish_hash(head + name.size()) : long_name_hash(head, name);
}

// The characters past the first eight, which the heads do not hold.
bool same_tail(const char* a, std::string_view b);

}  // namespace variable_table_detail

inline bool VariableTable::find(std::string_view name, std::uint64_t head, std::uint32_t hash,
                                std::size_t& slot) const {
    const std::size_t mask = index_size_ - 1;
    const std::uint32_t tag = hash & ~static_cast<std::uint32_t>(mask);
    slot = hash & mask;
    for (std::uint32_t value; (value = index_[slot]) != 0; slot = (slot + 1) & mask) {
        // Only a slot whose tag agrees needs its entry looked at.
        if ((value & ~static_cast<std::uint32_t>(mask)) != tag) {
            continue;
        }
        const Entry& e = entry((value & mask) - 1);
        if (e.head == head && e.length == name.size() &&
            (name.size() <= 8 || variable_table_detail::same_tail(text_of(e), name))) {
            return true;
        }
    }
    return false;
}

inline void VariableTable::add_with_head(std::string_view name, std::uint64_t head) {
    const std::uint32_t hash = variable_table_detail::folded_hash(head, name);
    std::size_t slot;
    if (!find(name, head, hash, slot)) {
        add_new(name, head, hash, slot);
    }
}

inline void VariableTable::add_scanned_variable_in_place(std::string_view name) {
    using namespace variable_table_detail;
    std::uint64_t word;
    std::memcpy(&word, name.data(), 8);
    // The bytes behind a shorter name are dropped (a name has at least one
    // character, so the shift is at most 56).
    const std::size_t kept = name.size() < 8 ? name.size() : 8;
    add_with_head(name, fold_letters_and_digits(word & (~std::uint64_t{0} >> (64 - 8 * kept))));
}

}  // namespace quillet
