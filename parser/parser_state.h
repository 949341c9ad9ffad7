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
#include "saved_names.h"

namespace quillet {

inline constexpr std::int32_t no_name = -1;

// One entry of the parser's stack: what every entry needs.  The state is
// kept as its row in the step table (parse_tables.h), in a word of its own:
// a push is then two plain stores, not two halves merged into one word.
struct StackCell {
    std::int32_t row;
    std::int16_t value;
};

// What an action sees of a symbol: the value and, for a routine-call
// marker, where its saved name stands in call_names.  An action gives its
// rule's left side a value; a marker holds its name through
// ParserState::hold_call_name.
struct StackEntry {
    std::int16_t value = 0;
    std::int32_t name_slot = no_name;
};

// The stack, in a block of the stack limit's size taken once.  It is never
// empty: the bottom entry is the start state's.  The engine moves the top
// itself and tells the stack where it stands before an action looks.
class EntryStack {
public:
    static constexpr std::size_t limit = 10000;

    explicit EntryStack(StackCell bottom)
        : cells_(static_cast<StackCell*>(::operator new(limit * sizeof(StackCell)))),
          top_(cells_),
          last_(cells_ + (limit - 1)) {
        *top_ = bottom;
    }
    ~EntryStack() { ::operator delete(cells_); }
    EntryStack(const EntryStack&) = delete;
    EntryStack& operator=(const EntryStack&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(top_ - cells_) + 1; }
    StackCell& back() { return *top_; }
    const StackCell& back() const { return *top_; }
    StackCell& operator[](std::size_t i) { return cells_[i]; }
    const StackCell& operator[](std::size_t i) const { return cells_[i]; }

    StackCell* bottom() { return cells_; }
    StackCell* top() { return top_; }
    // The entry whose push fills the stack to its limit.
    StackCell* last() { return last_; }
    void set_top(StackCell* top) { top_ = top; }
    std::size_t position_of(const StackCell* cell) const { return static_cast<std::size_t>(cell - cells_); }

private:
    StackCell* cells_;
    StackCell* top_;
    StackCell* last_;
};

// An entry whose rule's action saved a name (a call marker): the names form
// a stack of their own, as calls nest, and an entry popped takes its name,
// and those saved after it, along.
struct NameHolder {
    std::size_t position;  // in the stack
    std::int32_t slot;     // in call_names
};

// A syntax error is reported only once this many tokens have been shifted
// since the previous one; until then errors are recovered from silently.
inline constexpr int shifts_to_resume_reporting = 3;

struct ParserState {
    explicit ParserState(ParserContext& run);
    ParserState(const ParserState&) = delete;
    ParserState& operator=(const ParserState&) = delete;

    ParserContext& context;
    EntryStack stack;
    // The names saved by the call markers now on the stack, in stack order.
    NameStack call_names;
    // The entries that hold them, lowest first, and the topmost (the
    // bottom entry while there is none): a reduction looks no further
    // unless it pops that entry.
    std::vector<NameHolder> name_holders;
    const StackCell* topmost_name_holder;
    // In a checked build, per entry: the generator's stack depth before the
    // code of its symbol.
    std::vector<std::int32_t> depths_before;
    // Tokens shifted since the last syntax error; a shift is then one
    // increment.  At first as many as after a recovery is over.
    std::uint64_t shifts_since_error = shifts_to_resume_reporting;
    // Tokens still to shift before another syntax error is reported; 0 when
    // no recovery is under way.
    int error_status() const {
        return shifts_since_error >= shifts_to_resume_reporting
                   ? 0
                   : shifts_to_resume_reporting - static_cast<int>(shifts_since_error);
    }
    // Whether a syntax error has been met: the code of a broken construct
    // leaves the 8051 stack as it happens to be, so its depth is no longer checked.
    bool syntax_error_seen = false;
    // Text of an assignment or loop target, from its marker to its store.
    KeptName target_name;

    // A call marker's action: saves the routine's name, held by the entry
    // that the marker's reduction pushes next.  A marker's right side is
    // empty, so that entry goes just above the top.
    void hold_call_name(std::string_view name) {
        const std::size_t position = stack.size();
        name_holders.push_back({position, call_names.push(name)});
        topmost_name_holder = &stack[position];
    }

    // The slot of the name held by the entry at `position`, or no_name.
    std::int32_t name_slot_at(std::size_t position) const {
        for (auto holder = name_holders.rbegin(); holder != name_holders.rend(); ++holder) {
            if (holder->position == position) {
                return holder->slot;
            }
        }
        return no_name;
    }
};

struct Reduction {
    ParserState& parser;
    std::size_t length;  // of the rule's right side, now on top of the stack
    StackEntry& result;  // the left side's entry, filled in by the action

    // The symbol at `index` (0-based) of the right side.
    StackEntry symbol(std::size_t index) const {
        const std::size_t at = position(index);
        return {parser.stack[at].value, parser.name_slot_at(at)};
    }
    std::int16_t value(std::size_t index) const { return parser.stack[position(index)].value; }
    CodeGenerator& gen() const { return *parser.context.generator; }
    Scanner& scanner() const { return *parser.context.scanner; }
    // The text of the token read last.
    const char* token_text() const { return parser.context.scanner->token_text(); }
    std::string_view token_view() const { return parser.context.scanner->token_view(); }

private:
    std::size_t position(std::size_t index) const { return parser.stack.size() - length + index; }
};

}  // namespace quillet
