// Names the parser keeps from the token that gave them to the action that
// uses them, after the scanner has read other tokens over its buffer: an
// assignment's or a loop's target, and the routine names of the calls under
// way.  Internal to the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_scan.h"

namespace quillet {

// One name at a time.  A name of up to `room` bytes is copied into the
// object itself, without a library call for the usual short ones; a longer
// one, rare, goes into a string of its own.
class KeptName {
public:
    static constexpr std::size_t room = 32;

    void keep(std::string_view name) {
        size_ = name.size();
        if (name.size() > room) [[unlikely]] {
            keep_long(name);
            return;
        }
        byte_scan::copy_short(bytes_, name.data(), name.size());
    }

    std::string_view view() const { return {size_ > room ? long_name_.data() : bytes_, size_}; }

private:
    // Out of line, so that the usual copy saves no registers for the string's.
    [[gnu::noinline]] void keep_long(std::string_view name) { long_name_.assign(name); }

    char bytes_[room];
    std::size_t size_ = 0;
    std::string long_name_;
};

// The names of nested calls, as a stack: each saved one after the other in
// one string, so that saving a name allocates nothing once the string has
// grown to the deepest nesting, and dropping names is cutting the string.
class NameStack {
public:
    // The new name's slot: the number of names below it.
    std::int32_t push(std::string_view name) {
        text_.append(name);
        ends_.push_back(text_.size());
        return static_cast<std::int32_t>(ends_.size() - 1);
    }

    std::string_view at(std::int32_t slot) const {
        const std::size_t start = start_of(slot);
        return std::string_view(text_).substr(start, ends_[static_cast<std::size_t>(slot)] - start);
    }

    // Drops the name at `slot` and those pushed after it.
    void drop_from(std::int32_t slot) {
        text_.resize(start_of(slot));
        ends_.resize(static_cast<std::size_t>(slot));
    }

    std::size_t size() const { return ends_.size(); }

private:
    std::size_t start_of(std::int32_t slot) const {
        return slot == 0 ? 0 : ends_[static_cast<std::size_t>(slot) - 1];
    }

    std::string text_;
    std::vector<std::size_t> ends_;
};

}  // namespace quillet
