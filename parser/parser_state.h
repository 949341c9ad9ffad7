// The parser's run-wide state and the view of it that rule actions get.
// Internal to the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "code_generator.h"
#include "grammar.h"
#include "parser.h"

namespace quillet {

inline constexpr std::int32_t no_name = -1;

struct StackEntry {
    std::int16_t state;
    std::int16_t value;
    // For a routine-call marker: where its saved name stands in call_names.
    std::int32_t name_slot = no_name;
    // The generator's stack depth before the code of this symbol.
    std::int32_t depth_before = 0;
};

// The state and value stacks, kept as one stack of pairs in a block of the
// stack limit's size, taken once: a push is one store and one comparison.
class EntryStack {
public:
    static constexpr std::size_t limit = 10000;

    EntryStack() : entries_(static_cast<StackEntry*>(::operator new(limit * sizeof(StackEntry)))) {}
    ~EntryStack() { ::operator delete(entries_); }
    EntryStack(const EntryStack&) = delete;
    EntryStack& operator=(const EntryStack&) = delete;

    std::size_t size() const { return size_; }
    bool full() const { return size_ == limit; }
    StackEntry& back() { return entries_[size_ - 1]; }
    const StackEntry& back() const { return entries_[size_ - 1]; }
    StackEntry& operator[](std::size_t i) { return entries_[i]; }
    const StackEntry& operator[](std::size_t i) const { return entries_[i]; }
    // Only while not full().
    void push_back(const StackEntry& entry) { entries_[size_++] = entry; }
    // The new top entry, to be filled in; only while not full().
    StackEntry& push_slot() { return entries_[size_++]; }
    void pop(std::size_t count) { size_ -= count; }

private:
    StackEntry* entries_;
    std::size_t size_ = 0;
};

// A syntax error is reported only once this many tokens have been shifted
// since the previous one; until then errors are recovered from silently.
inline constexpr int shifts_to_resume_reporting = 3;

struct ParserState {
    explicit ParserState(ParserContext& run);

    ParserContext& context;
    EntryStack stack;
    // The names saved by the call markers now on the stack, in stack order:
    // calls nest, so the names form a stack of their own.
    std::vector<std::string> call_names;
    // Tokens still to shift before another syntax error is reported; 0 when
    // no recovery is under way.
    int shifts_before_reporting = 0;
    // Whether a syntax error has been met: the code of a broken construct
    // leaves the 8051 stack as it happens to be, so its depth is no longer checked.
    bool syntax_error_seen = false;
    // Text of an assignment or loop target, from its marker to its store.
    std::string name_buffer;
};

struct Reduction {
    ParserState& parser;
    std::size_t length;  // of the rule's right side, now on top of the stack
    StackEntry& result;  // the left side's entry, filled in by the action

    // The symbol at `index` (0-based) of the right side.
    const StackEntry& symbol(std::size_t index) const {
        return parser.stack[parser.stack.size() - length + index];
    }
    std::int16_t value(std::size_t index) const { return symbol(index).value; }
    CodeGenerator& gen() const { return *parser.context.generator; }
    Scanner& scanner() const { return *parser.context.scanner; }
    // The text of the token read last.
    const char* token_text() const { return parser.context.scanner->token_text; }
    std::string_view token_view() const { return parser.context.scanner->token_view(); }
};

}  // namespace quillet
