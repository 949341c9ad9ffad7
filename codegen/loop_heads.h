// The loop-head labels of a run: each as a short text of its own, and the
// set of the plain ones written so far.  A program opens a loop every few
// lines, so both avoid the heap but for the set's table, which grows by
// doubling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillet {

// ".N", the group and the depth in two to four hexadecimal digits each, and
// for a sibling loop four digits of its serial number: at most 14 characters.
struct LoopHead {
    char text[16] = {};
    std::uint8_t length = 0;
    std::string_view view() const { return std::string_view(text, length); }
};

// A set of nonzero 64-bit keys by open addressing, at most half full.
class LoopHeadKeys {
public:
    // Adds `key`, which is not 0; false when it was in the set already.
    bool insert(std::uint64_t key) {
        if (2 * (count_ + 1) > slots_.size()) {
            grow();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = slot_of(key);; at = (at + 1) & mask) {
            if (slots_[at] == key) {
                return false;
            }
            if (slots_[at] == 0) {
                slots_[at] = key;
                ++count_;
                return true;
            }
        }
    }
    std::size_t size() const { return count_; }

private:
    // Fibonacci hashing: the top bits of the product spread keys that differ
    // only in a digit or two.
    std::size_t slot_of(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> shift_);
    }
    void grow() {
        std::vector<std::uint64_t> old;
        old.swap(slots_);
        // Room for 512 loops at first (8 KB): most programs never grow it.
        const std::size_t size = old.empty() ? 1024 : 2 * old.size();
        slots_.assign(size, 0);
        shift_ = 64;
        for (std::size_t n = size; n > 1; n /= 2) {
            --shift_;
        }
        count_ = 0;
        for (std::uint64_t key : old) {
            if (key != 0) {
                insert(key);
            }
        }
    }

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
    int shift_ = 64;
};

}  // namespace quillet
