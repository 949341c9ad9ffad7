#include "parser.h"

#include <cstdio>
#include <cstdlib>

#include "diagnostics.h"
#include "grammar.h"
#include "parse_steps.h"
#include "parse_tables.h"
#include "parser_state.h"
#include "scan_token.h"
// The rules' actions, compiled with the engine so that it can take them inline.
#include "rule_actions.inc"

#if defined(__GNUC__)
#define QUILLET_ALWAYS_INLINE inline __attribute__((always_inline))
#define QUILLET_NEVER_INLINE __attribute__((noinline))
#define QUILLET_ASSUME(condition) \
    if (!(condition)) __builtin_unreachable()
#else
#define QUILLET_ASSUME(condition)
#define QUILLET_ALWAYS_INLINE inline
#define QUILLET_NEVER_INLINE
#endif

namespace quillet {

namespace {

constexpr const ParseStepLayout& layout = parse_step_layout;

// The look-ahead is kept as the column of its terminal; while none is held,
// as the column that says whether the state must read one.
constexpr std::intptr_t no_lookahead = layout.no_lookahead_column();
constexpr std::intptr_t end_of_input = 0;  // the terminal of END_OF_INPUT

// What a step leaves the engine's loop to do.
enum class Step : std::uint8_t {
    go_on,
    // Recovery uncovered a state with a reduction: it is made next.
    reduce_after_error,
    accepted,
    abandoned,
};

#ifdef QUILLET_CHECKED
// An expression leaves one byte on the 8051 stack, a statement none (FOR
// leaves its limit, NEXT takes it); a template whose pushes and pops were
// miscounted breaks this at once.
void check_stack_effect(const ParserState& p, int rule, std::int32_t depth_before) {
    const int expected = rule_stack_effects[static_cast<std::size_t>(rule)];
    if (expected == no_stack_effect_checked || p.syntax_error_seen) {
        return;
    }
    const std::int32_t left = p.context.generator->stack_depth - depth_before;
    if (left != expected) {
        std::fprintf(stderr, "quillet: rule %d (%s) left %d bytes on the 8051 stack instead of %d\n", rule,
                     grammar_rules[rule - 1].name, static_cast<int>(left), expected);
        std::abort();
    }
}
#endif

// Entries popped to below `size` take the names they hold along, and those
// saved after them.
void drop_names_above(ParserState& p, std::size_t size) {
    std::int32_t lowest_slot = no_name;
    while (!p.name_holders.empty() && p.name_holders.back().position >= size) {
        lowest_slot = p.name_holders.back().slot;
        p.name_holders.pop_back();
    }
    p.call_names.drop_from(lowest_slot);
    p.topmost_name_holder = p.name_holders.empty() ? p.stack.bottom() : &p.stack[p.name_holders.back().position];
}

// One run of the automaton over the whole input.  The engine is built twice:
// `observed` with the calls that tell a ParseObserver each step, and without
// them for the compiler's own runs, which then pay nothing for the observer.
//
// Its loop keeps the top of the stack, its state's row and the look-ahead in
// its own members, which stay in registers while everything is inlined into
// run(): no step waits for a store it has just made, and the stack learns
// where its top stands only before an action looks at it.
template <bool observed>
class Engine {
public:
    explicit Engine(ParserState& p)
        : p_(p),
          scanner_(*p.context.scanner),
          top_(p.stack.top()),
          row_(row_at(top_)) {}

    // 0 when the end of input was accepted, 1 when the parse was abandoned.
    // Everything the loop calls of the engine is inlined into it, so that
    // the engine's members can live in registers.
    QUILLET_ALWAYS_INLINE std::int16_t run() {
        for (;;) {
            // Read unsigned: a code below the first shift is then known to be
            // one of the switch's, which needs no test of its range.
            std::uintptr_t code = static_cast<std::uint16_t>(row_[lookahead_]);
            if (code >= layout.first_shift()) {
                if (!shift(static_cast<std::intptr_t>(code))) {
                    return finish(1);
                }
                continue;
            }
            Step step;
            while ((step = take_step(*this, code)) == Step::reduce_after_error) {
                code = static_cast<std::uint16_t>(row_[layout.default_column()]);
                QUILLET_ASSUME(code < static_cast<std::uintptr_t>(layout.first_shift()));
            }
            if (step != Step::go_on) {
                return finish(step == Step::accepted ? 0 : 1);
            }
        }
    }

    // The reduction by `rule` (parse_steps.h calls it with each rule's
    // number): its action, the pop of its right side, the push of the state
    // its left side leads to.
    template <int rule>
    QUILLET_ALWAYS_INLINE Step reduce() {
        constexpr RuleShape shape = rule_shapes[rule];
        constexpr RuleAction action = grammar_rules[rule - 1].action;
        // The first entry of the right side; for an empty rule, where its
        // left side's entry goes.
        StackCell* const first = top_ - shape.length + 1;
        std::int16_t value = 0;
        if constexpr (shape.length != 0) {
            value = first->value;
        }
#ifdef QUILLET_CHECKED
        const std::int32_t depth_before = shape.length != 0 ? p_.depths_before[p_.stack.position_of(first)]
                                                            : p_.context.generator->stack_depth;
#endif
        // Not `if constexpr`: a sanitizer build does not take a function's
        // address as a constant to compare; the optimiser still folds it.
        if (action != nullptr) {
            p_.stack.set_top(top_);
            // The view made here for this action alone: where the action is
            // inlined, its length and result live in registers, not in
            // memory that every reduction would store to.
            StackEntry result{value};
            Reduction reduction{p_, shape.length, result};
            action(reduction);
            value = result.value;
        }
#ifdef QUILLET_CHECKED
        check_stack_effect(p_, rule, depth_before);
#endif
        if constexpr (observed) {
            p_.stack.set_top(top_);
            p_.context.observer->rule_reduced(rule, shape.length, p_.error_status() > 0);
        }
        top_ = first - 1;
        if constexpr (shape.pops_reduced_entries) {
            drop_names_from(first);
        }
        std::intptr_t target_row;
        if constexpr (shape.single_goto_row != RuleShape::gotos_vary) {
            target_row = shape.single_goto_row;
        } else {
            target_row = parse_steps[static_cast<std::intptr_t>(top_->row) + shape.goto_column];
        }
        // Only an empty rule makes the stack grow.
        if (!push<shape.length == 0>(target_row, value)) {
            return Step::abandoned;
        }
#ifdef QUILLET_CHECKED
        p_.depths_before[p_.stack.position_of(top_)] = depth_before;
#endif
        return Step::go_on;
    }

    QUILLET_ALWAYS_INLINE Step read_step() {
        read_token();
        return Step::go_on;
    }

    QUILLET_ALWAYS_INLINE Step accept_step() { return Step::accepted; }

    QUILLET_ALWAYS_INLINE Step error_step() { return recover(); }

private:
    QUILLET_ALWAYS_INLINE void read_token() {
        TokenCode code;
        if constexpr (observed) {
            code = next_token(scanner_);
            p_.context.observer->token_read(code);
        } else {
            // The compiler's own runs take the scanner's loop inline (scan_token.h).
            code = scan_next_token(scanner_);
        }
        lookahead_ = parse_terminal_of_code[code];
        // Read back rather than kept through the scanner's loop, which
        // needs every register it can get.
        row_ = row_at(top_);
    }

    // Shifts the look-ahead; false when the stack is full.  The end of input
    // is never shifted (it is accepted instead), so the look-ahead is
    // always used up.
    QUILLET_ALWAYS_INLINE bool shift(std::intptr_t target_row) {
        ++p_.shifts_since_error;
        if constexpr (observed) {
            p_.context.observer->token_shifted();
        }
        lookahead_ = no_lookahead;
#ifdef QUILLET_CHECKED
        const std::int32_t depth_before = p_.context.generator->stack_depth;
#endif
        if (!push<true>(target_row, scanner_.token_value)) {
            return false;
        }
#ifdef QUILLET_CHECKED
        p_.depths_before[p_.stack.position_of(top_)] = depth_before;
#endif
        return true;
    }

    static const std::int16_t* row_at(const StackCell* cell) { return parse_steps + cell->row; }

    // Pushes an entry; false when the stack has reached its limit, which
    // only a push that makes it grow can reach.
    template <bool grows>
    QUILLET_ALWAYS_INLINE bool push(std::intptr_t row, std::int16_t value) {
        ++top_;
        top_->row = static_cast<std::int32_t>(row);
        top_->value = value;
        row_ = parse_steps + row;
        if (grows && top_ == p_.stack.last()) [[unlikely]] {
            p_.stack.set_top(top_);
            if constexpr (observed) {
                p_.context.observer->stack_overflowed();
            }
            report_line_error(*p_.context.reporter, "parser stack overflow");
            return false;
        }
        return true;
    }

    // The entries from `first` up have been popped.
    QUILLET_ALWAYS_INLINE void drop_names_from(const StackCell* first) {
        if (p_.topmost_name_holder >= first) [[unlikely]] {
            drop_names_above(p_, p_.stack.position_of(first));
        }
    }

    // A syntax error: pops to the nearest state with a reduction, which the
    // loop then makes; the look-ahead is dropped when no token was shifted
    // since the last error.
    QUILLET_ALWAYS_INLINE Step recover() {
        if constexpr (observed) {
            p_.context.observer->syntax_error(p_.error_status() == 0);
        }
        const int error_status = p_.error_status();
        if (error_status == 0) {
            report_line_error(*p_.context.reporter, "parse error");
        }
        p_.syntax_error_seen = true;
        if (error_status == shifts_to_resume_reporting) {
            if (lookahead_ == end_of_input) {
                return Step::abandoned;
            }
            lookahead_ = no_lookahead;
        }
        p_.shifts_since_error = 0;
        while (row_[layout.default_column()] == ParseStepLayout::error_code) {
            if (top_ == p_.stack.bottom()) {
                return Step::abandoned;
            }
            --top_;
            row_ = row_at(top_);
            drop_names_from(top_ + 1);
            if constexpr (observed) {
                p_.stack.set_top(top_);
                p_.context.observer->entry_popped();
            }
        }
        return Step::reduce_after_error;
    }

    QUILLET_ALWAYS_INLINE std::int16_t finish(std::int16_t result) {
        p_.stack.set_top(top_);
        return result;
    }

    ParserState& p_;
    Scanner& scanner_;
    StackCell* top_;
    // The top entry's row, kept here as well, where it stands in the table:
    // reading it back from the entry just pushed would make the next step
    // wait for that store.
    const std::int16_t* row_;
    std::intptr_t lookahead_ = no_lookahead;
};

}  // namespace

ParserState::ParserState(ParserContext& run)
    : context(run), stack({layout.start_row, 0}), topmost_name_holder(stack.bottom()) {
#ifdef QUILLET_CHECKED
    depths_before.assign(EntryStack::limit, 0);
#endif
}

// Each engine in a function of its own, so that neither crowds the other's
// registers.
template <bool observed>
QUILLET_NEVER_INLINE std::int16_t run_engine(ParserState& p) {
    Engine<observed> engine(p);
    return engine.run();
}

std::int16_t parse_program(ParserContext& context) {
    ParserState p(context);
    return context.observer != nullptr ? run_engine<true>(p) : run_engine<false>(p);
}

}  // namespace quillet
