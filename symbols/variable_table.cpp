#include "variable_table.h"

#include <cstring>
#include <new>

#include "byte_scan.h"

namespace quillet {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Eight characters at a time, a to z turned to upper case.
std::uint64_t fold_word(std::uint64_t word) {
    // The sums set a byte's top bit from 'a' up (0x61 + 0x1f = 0x80) and from just past 'z' up
    // (0x7a + 5 = 0x7f, 0x7b + 5 = 0x80). With the top bits masked off first, no sum exceeds 0x9e,
    // so nothing carries into the next byte. ~word drops bytes of 128 and above, which fold leaves
    // alone too.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = ones * 0x80;
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t from_a = (low7 + ones * (0x80 - 'a')) & highs;
    const std::uint64_t past_z = (low7 + ones * (0x80 - 'z' - 1)) & highs;
    const std::uint64_t lower = from_a & ~past_z & ~word & highs;
    return word - (lower >> 2);  // 0x80 >> 2 is the case bit
}

// The name's first eight characters (fewer for a shorter name, zeros
// behind them).
std::uint64_t first_word(std::string_view name) {
    std::uint64_t word;
    if (name.size() >= 8) {
        std::memcpy(&word, name.data(), 8);
    } else {
        word = byte_scan::load_short(name.data(), name.size());
    }
    return word;
}

}  // namespace

namespace variable_table_detail {

std::uint32_t long_name_hash(std::uint64_t head, std::string_view name) {
    std::uint64_t mixed = head + name.size();
    for (std::size_t i = 8; i < name.size(); i += 8) {
        const std::size_t count = name.size() - i < 8 ? name.size() - i : 8;
        mixed = (mixed * 0xff51afd7ed558ccdULL) ^ fold_word(byte_scan::load_short(name.data() + i, count));
    }
    return finish_hash(mixed);
}

bool same_tail(const char* a, std::string_view b) {
    for (std::size_t i = 8; i < b.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace variable_table_detail

using variable_table_detail::fold_letters_and_digits;
using variable_table_detail::folded_hash;

const std::uint32_t VariableTable::no_slots[1] = {0};

inline std::uint32_t VariableTable::hash_of(const Entry& e) const {
    return folded_hash(e.head, std::string_view(text_of(e), e.length));
}

// The first empty slot on the probe path of `hash`.
std::size_t VariableTable::free_slot(std::uint32_t hash) const {
    const std::size_t mask = index_size_ - 1;
    std::size_t slot = hash & mask;
    while (index_[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void VariableTable::grow_index() {
    // Four times the size: the rehashing of all names happens less often,
    // and the index stays between an eighth and a half full.
    const std::size_t size = count_ == 0 ? first_index_size : index_size_ * 4;
    auto* slots = static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t)));
    if (slots == nullptr) {
        throw std::bad_alloc();
    }
    own_index_.reset(slots);
    index_ = slots;
    index_size_ = size;
    // The entries in order, a chunk at a time; the names are distinct, so
    // the first empty slot is each one's place.
    for (std::size_t first = 0; first < count_; first += entries_per_chunk) {
        const Entry* chunk = entry_chunks_[first / entries_per_chunk].get();
        const std::size_t n = count_ - first < entries_per_chunk ? count_ - first : entries_per_chunk;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t hash = hash_of(chunk[i]);
            slots[free_slot(hash)] = slot_value(hash, first + i);
        }
    }
}

inline std::uint32_t VariableTable::store_text(std::string_view name) {
    // A full chunk takes not even an empty name, whose offset would lie
    // past it.
    if (arena_chunk_size - arena_used_ < name.size() || arena_used_ == arena_chunk_size) {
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
void VariableTable::add_variable(std::string_view name) { add_with_head(name, fold_word(first_word(name))); }

void VariableTable::add_scanned_variable(std::string_view name) {
    add_with_head(name, fold_letters_and_digits(first_word(name)));
}

void VariableTable::add_new(std::string_view name, std::uint64_t head, std::uint32_t hash, std::size_t slot) {
    // Strictly more room than the name takes: even an empty name's offset
    // then lies inside the chunk.
    if (quick_entries_ != 0 && arena_chunk_size - arena_used_ > name.size()) {
        // There is room everywhere: the entry is made without growing or
        // allocating anything.
        --quick_entries_;
        byte_scan::copy_short(arena_top_ + arena_used_, name.data(), name.size());
        *next_entry_++ = Entry{head, static_cast<std::uint32_t>(arena_top_offset_ + arena_used_),
                               static_cast<std::uint32_t>(name.size())};
        arena_used_ += name.size();
        own_index_[slot] = slot_value(hash, count_);
        ++count_;
        return;
    }
    enter(name, head, hash, slot);
}

// A new name, whose probe ended at the empty `slot`, where the index must
// grow or a chunk be allocated first.
void VariableTable::enter(std::string_view name, std::uint64_t head, std::uint32_t hash, std::size_t slot) {
    if ((count_ + 1) * 2 > index_size_) {
        grow_index();
        slot = free_slot(hash);
    }
    if (count_ % entries_per_chunk == 0) {
        entry_chunks_.emplace_back(new Entry[entries_per_chunk]);
    }
    const std::uint32_t offset = store_text(name);
    entry_chunks_.back()[count_ % entries_per_chunk] = Entry{head, offset, static_cast<std::uint32_t>(name.size())};
    own_index_[slot] = slot_value(hash, count_);
    ++count_;
    find_room();
}

void VariableTable::find_room() {
    const std::size_t in_chunk = count_ % entries_per_chunk;
    const std::size_t chunk_room = in_chunk == 0 ? 0 : entries_per_chunk - in_chunk;
    const std::size_t index_room = index_size_ / 2 - count_;
    quick_entries_ = chunk_room < index_room ? chunk_room : index_room;
    next_entry_ = entry_chunks_.back().get() + in_chunk;
    arena_top_ = arena_chunks_.back().get();
    arena_top_offset_ = (arena_chunks_.size() - 1) * arena_chunk_size;
}

void VariableTable::clear() {
    count_ = 0;
    std::vector<std::unique_ptr<Entry[]>>().swap(entry_chunks_);
    std::vector<std::unique_ptr<char[]>>().swap(arena_chunks_);
    arena_used_ = arena_chunk_size;
    own_index_.reset();
    index_ = no_slots;
    index_size_ = 1;
    quick_entries_ = 0;
    next_entry_ = nullptr;
    arena_top_ = nullptr;
    arena_top_offset_ = 0;
}

std::vector<std::string> VariableTable::variable_list() const {
    std::vector<std::string> names;
    names.reserve(count_);
    // Tests before it decrements, so the unsigned counter gives 2, 1, 0 for three names and
    // nothing for none.
    for (std::size_t i = count_; i-- != 0;) {
        names.emplace_back(name(i));
    }
    return names;
}

}  // namespace quillet
