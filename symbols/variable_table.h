// The program's variables: every distinct name the scanner meets, letter case
// of a to z ignored, the first spelling kept.  After the parse the code
// generator writes them as the data segment, most recently added first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class VariableTable {
public:
    // Enters `name` unless a name equal to it but for letter case is there.
    void add_variable(std::string_view name);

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
    // A name in the arena, with its hash (case folded), so that growing the
    // index and probing it compare names only where the hashes agree.
    struct Entry {
        std::uint32_t offset;  // in the arena, counted over its chunks
        std::uint32_t hash;
        std::uint32_t length;
    };
    static constexpr std::size_t entries_per_chunk = 4096;
    static constexpr std::size_t arena_chunk_size = 1 << 16;

    const Entry& entry(std::size_t i) const { return entry_chunks_[i / entries_per_chunk][i % entries_per_chunk]; }
    const char* text_of(const Entry& e) const {
        return arena_chunks_[e.offset / arena_chunk_size].get() + e.offset % arena_chunk_size;
    }
    void grow_index();
    std::size_t slot_of(std::string_view name, std::uint32_t hash) const;
    std::uint32_t store_text(std::string_view name);

    std::size_t count_ = 0;
    // Entries in order of first occurrence, in chunks that never move, so
    // that growing copies nothing.
    std::vector<std::unique_ptr<Entry[]>> entry_chunks_;
    // The names' characters, in chunks that never move; a name longer than
    // a chunk takes a run of them under one allocation.
    std::vector<std::unique_ptr<char[]>> arena_chunks_;
    std::size_t arena_used_ = arena_chunk_size;
    // Open-addressing index: 0 is empty, else the slot's low bits (those of
    // the slot number) hold i + 1 for entry i, which is less than the index
    // size, and its high bits those of the name's hash: a probe past another
    // name's slot rarely needs that entry.
    std::uint32_t slot_value(std::uint32_t hash, std::size_t i) const {
        const auto mask = static_cast<std::uint32_t>(index_size_ - 1);
        return (hash & ~mask) | static_cast<std::uint32_t>(i + 1);
    }
    // Taken zeroed from calloc, which gets large blocks as fresh zero pages.
    struct FreeMemory {
        template <class T>
        void operator()(T* block) const {
            std::free(block);
        }
    };
    std::unique_ptr<std::uint32_t[], FreeMemory> index_;
    std::size_t index_size_ = 0;
    // One bit per slot, set where the slot is taken: small enough to stay
    // in the cache, so that a new name whose first slot is free is entered
    // without reading the index at all.
    std::unique_ptr<std::uint64_t[], FreeMemory> taken_;
    bool slot_taken(std::size_t slot) const { return (taken_[slot / 64] >> (slot % 64) & 1) != 0; }
    void take_slot(std::size_t slot) { taken_[slot / 64] |= std::uint64_t{1} << (slot % 64); }
};

}  // namespace quillet
