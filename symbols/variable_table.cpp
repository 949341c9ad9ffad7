#include "variable_table.h"

#include <cstring>
#include <new>

#include "byte_scan.h"

namespace quillet {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Eight characters at a time, a to z turned to upper case.
std::uint64_t fold_word(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = ones * 0x80;
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t from_a = (low7 + ones * (0x80 - 'a')) & highs;
    const std::uint64_t past_z = (low7 + ones * (0x80 - 'z' - 1)) & highs;
    const std::uint64_t lower = from_a & ~past_z & ~word & highs;
    return word - (lower >> 2);  // 0x80 >> 2 is the case bit
}

std::uint32_t folded_hash(std::string_view name) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        hash = (hash ^ fold_word(word)) * 0xff51afd7ed558ccdULL;
    }
    if (i < name.size()) {
        const std::uint64_t word = byte_scan::load_short(name.data() + i, name.size() - i);
        hash = (hash ^ fold_word(word)) * 0xff51afd7ed558ccdULL;
    }
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}

bool same_name(const char* a, std::string_view b) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

inline std::size_t VariableTable::slot_of(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = index_size_ - 1;
    const std::uint32_t tag = hash & ~static_cast<std::uint32_t>(mask);
    std::size_t slot = hash & mask;
    if (!slot_taken(slot)) {
        return slot;  // the name would stand here or after it
    }
    for (std::uint32_t value; (value = index_[slot]) != 0; slot = (slot + 1) & mask) {
        // Only a slot whose tag agrees needs its entry looked at.
        if ((value & ~static_cast<std::uint32_t>(mask)) != tag) {
            continue;
        }
        const Entry& e = entry((value & mask) - 1);
        if (e.hash == hash && e.length == name.size() && same_name(text_of(e), name)) {
            break;
        }
    }
    return slot;
}

void VariableTable::grow_index() {
    const std::size_t size = index_size_ == 0 ? 64 : index_size_ * 2;
    auto* slots = static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t)));
    if (slots == nullptr) {
        throw std::bad_alloc();
    }
    std::unique_ptr<std::uint32_t[], FreeMemory> old(slots);
    auto* bits = static_cast<std::uint64_t*>(std::calloc(size / 64, sizeof(std::uint64_t)));
    if (bits == nullptr) {
        throw std::bad_alloc();
    }
    old.swap(index_);
    taken_.reset(bits);
    index_size_ = size;
    const std::size_t mask = index_size_ - 1;
    // The entries in order, a chunk at a time; the names are distinct, so
    // the first empty slot is each one's place.
    for (std::size_t first = 0; first < count_; first += entries_per_chunk) {
        const Entry* chunk = entry_chunks_[first / entries_per_chunk].get();
        const std::size_t n = count_ - first < entries_per_chunk ? count_ - first : entries_per_chunk;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t slot = chunk[i].hash & mask;
            while (index_[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            index_[slot] = slot_value(chunk[i].hash, first + i);
            take_slot(slot);
        }
    }
}

inline std::uint32_t VariableTable::store_text(std::string_view name) {
    if (arena_chunk_size - arena_used_ < name.size()) {
        // A new chunk, or a run of them under one allocation for a long name.
        const std::size_t chunks = name.size() <= arena_chunk_size ? 1 : (name.size() - 1) / arena_chunk_size + 1;
        arena_chunks_.emplace_back(new char[chunks * arena_chunk_size + readable_after_name]);
        for (std::size_t i = 1; i < chunks; ++i) {
            arena_chunks_.emplace_back();
        }
        arena_used_ = 0;
        if (chunks > 1) {
            const std::size_t first = arena_chunks_.size() - chunks;
            std::memcpy(arena_chunks_[first].get(), name.data(), name.size());
            arena_used_ = arena_chunk_size;  // the next name starts a chunk of its own
            return static_cast<std::uint32_t>(first * arena_chunk_size);
        }
    }
    const std::size_t offset = (arena_chunks_.size() - 1) * arena_chunk_size + arena_used_;
    byte_scan::copy_short(arena_chunks_.back().get() + arena_used_, name.data(), name.size());
    arena_used_ += name.size();
    return static_cast<std::uint32_t>(offset);
}

// Running out of memory here ends the run as anywhere else: the driver
// reports it.
void VariableTable::add_variable(std::string_view name) {
    if ((count_ + 1) * 2 > index_size_) {
        grow_index();
    }
    const std::uint32_t hash = folded_hash(name);
    const std::size_t slot = slot_of(name, hash);
    if (slot_taken(slot)) {
        return;  // the name is there
    }
    if (count_ % entries_per_chunk == 0) {
        entry_chunks_.emplace_back(new Entry[entries_per_chunk]);
    }
    const std::uint32_t offset = store_text(name);
    entry_chunks_.back()[count_ % entries_per_chunk] = Entry{offset, hash, static_cast<std::uint32_t>(name.size())};
    index_[slot] = slot_value(hash, count_);
    take_slot(slot);
    ++count_;
}

void VariableTable::clear() {
    count_ = 0;
    std::vector<std::unique_ptr<Entry[]>>().swap(entry_chunks_);
    std::vector<std::unique_ptr<char[]>>().swap(arena_chunks_);
    arena_used_ = arena_chunk_size;
    index_.reset();
    taken_.reset();
    index_size_ = 0;
}

std::vector<std::string> VariableTable::variable_list() const {
    std::vector<std::string> names;
    names.reserve(count_);
    for (std::size_t i = count_; i-- != 0;) {
        names.emplace_back(name(i));
    }
    return names;
}

}  // namespace quillet
