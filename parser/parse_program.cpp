#include "parser.h"

#include <cstdio>
#include <cstdlib>

#include "diagnostics.h"
#include "grammar.h"
#include "parse_tables.h"
#include "parser_state.h"
#include "scan_token.h"

#if defined(__GNUC__)
#define QUILLET_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QUILLET_ALWAYS_INLINE inline
#endif

namespace quillet {

namespace {


const ParseTableArrays& tables = parse_tables;

std::int16_t shift_target(std::int16_t state, int terminal) {
    return tables.shift[static_cast<std::size_t>(state) * tables.terminal_count + static_cast<std::size_t>(terminal)];
}

std::int16_t goto_target(std::int16_t state, std::int16_t nonterminal) {
    return tables.go_to[static_cast<std::size_t>(state) * tables.nonterminal_count +
                        static_cast<std::size_t>(nonterminal)];
}

std::int16_t default_reduction(std::int16_t state) { return tables.reduction[state]; }

// A call marker among the top `count` entries takes its saved name, and the
// names saved after it, along.
void drop_call_names(ParserState& p, std::size_t count) {
    for (std::size_t i = p.stack.size() - count; i < p.stack.size(); ++i) {
        if (p.stack[i].name_slot != no_name) {
            p.call_names.resize(static_cast<std::size_t>(p.stack[i].name_slot));
            break;
        }
    }
}

// Pops `count` entries; a call marker among them takes its name along. While
// no marker is on the stack no name is saved, and there is nothing to look for.
QUILLET_ALWAYS_INLINE void pop_entries(ParserState& p, std::size_t count) {
    if (!p.call_names.empty()) [[unlikely]] {
        drop_call_names(p, count);
    }
    p.stack.pop(count);
}

// The engine is built twice: `observed` with the calls that tell a
// ParseObserver each step, and without them for the compiler's own runs, which
// then pay nothing for the observer.

// Pushes an entry; false when the stacks would hold their limit.  The entry
// is written field by field where it stands, not built elsewhere and copied:
// a copy that loads in one piece what was stored in several waits for the
// stores.
template <bool observed>
QUILLET_ALWAYS_INLINE bool push(ParserState& p, std::int16_t state, std::int16_t value, std::int32_t name_slot,
                                std::int32_t depth_before) {
    StackEntry& entry = p.stack.push_slot();
    entry.state = state;
    entry.value = value;
    entry.name_slot = name_slot;
    entry.depth_before = depth_before;
    if (p.stack.full()) [[unlikely]] {
        if constexpr (observed) {
            p.context.observer->stack_overflowed();
        }
        report_line_error(*p.context.reporter, "parser stack overflow");
        return false;
    }
    return true;
}

#ifdef QUILLET_CHECKED
// An expression leaves one byte on the 8051 stack, a statement none (FOR
// leaves its limit, NEXT takes it); a template whose pushes and pops were
// miscounted breaks this at once.
void check_stack_effect(const ParserState& p, int rule, const StackEntry& result) {
    const int expected = rule_stack_effects[static_cast<std::size_t>(rule)];
    if (expected == no_stack_effect_checked || p.syntax_error_seen) {
        return;
    }
    const std::int32_t left = p.context.generator->stack_depth - result.depth_before;
    if (left != expected) {
        std::fprintf(stderr, "quillet: rule %d (%s) left %d bytes on the 8051 stack instead of %d\n", rule,
                     grammar_rules[rule - 1].name, static_cast<int>(left), expected);
        std::abort();
    }
}
#endif

// Inlined into the engine's loop, which makes most reductions.  `state`
// becomes the state pushed, the new top of the stack.
template <bool observed>
QUILLET_ALWAYS_INLINE bool reduce(ParserState& p, std::int16_t rule, std::int16_t& state) {
    const std::size_t length = tables.rule_length[rule];
    StackEntry result{0, 0};
#ifdef QUILLET_CHECKED
    result.depth_before = p.context.generator->stack_depth;
#endif
    if (length != 0) {
        const StackEntry& first = p.stack[p.stack.size() - length];
        result.value = first.value;
#ifdef QUILLET_CHECKED
        result.depth_before = first.depth_before;
#endif
    }
    if (RuleAction action = grammar_rules[rule - 1].action) {
        Reduction reduction{p, length, result};
        action(reduction);
    }
#ifdef QUILLET_CHECKED
    check_stack_effect(p, rule, result);
#endif
    if constexpr (observed) {
        p.context.observer->rule_reduced(rule, length, p.shifts_before_reporting > 0);
    }
    pop_entries(p, length);
    state = goto_target(p.stack.back().state, tables.rule_lhs[rule]);
    return push<observed>(p, state, result.value, result.name_slot, result.depth_before);
}

// The compiler's own runs take the scanner's loop inline (scan_token.h).
template <bool observed>
QUILLET_ALWAYS_INLINE TokenCode read_token(ParserState& p) {
    if constexpr (observed) {
        const TokenCode code = next_token(*p.context.scanner);
        p.context.observer->token_read(code);
        return code;
    } else {
        return scan_next_token(*p.context.scanner);
    }
}

// Pops to the nearest state with a reduction and performs it; false when
// the parse is abandoned.
template <bool observed>
bool recover(ParserState& p, TokenCode lookahead, bool& has_lookahead) {
    if constexpr (observed) {
        p.context.observer->syntax_error(p.shifts_before_reporting == 0);
    }
    if (p.shifts_before_reporting == 0) {
        report_line_error(*p.context.reporter, "parse error");
    }
    p.syntax_error_seen = true;
    if (p.shifts_before_reporting == shifts_to_resume_reporting) {
        // No token was shifted since the last error: drop the look-ahead,
        // unless it is the end of the input.
        if (lookahead == END_OF_INPUT) {
            return false;
        }
        has_lookahead = false;
    }
    p.shifts_before_reporting = shifts_to_resume_reporting;
    for (;;) {
        const std::int16_t rule = default_reduction(p.stack.back().state);
        if (rule != ParseTableArrays::none) {
            std::int16_t state = 0;
            return reduce<observed>(p, rule, state);
        }
        if (p.stack.size() == 1) {
            return false;
        }
        pop_entries(p, 1);
        if constexpr (observed) {
            p.context.observer->entry_popped();
        }
    }
}

// The engine's loop: a state that reduces without a look-ahead reduces; else
// the look-ahead is shifted, or the state's default reduction made, or the
// syntax error recovered from.
template <bool observed>
std::int16_t run(ParserState& p) {
    // The top entry's state, kept here as well: reading it back from the
    // entry just pushed would make every step wait for that store.
    std::int16_t state = p.stack.back().state;
    // The look-ahead lives here, where it can stay in a register, rather
    // than in the parser's state, whose stores the steps would wait for.
    TokenCode lookahead = 0;
    bool has_lookahead = false;
    for (;;) {
        const std::int16_t rule = default_reduction(state);
        if (tables.reduces_without_lookahead[state] == 0) {
            if (!has_lookahead) {
                lookahead = read_token<observed>(p);
                has_lookahead = true;
            }
            const std::int16_t target = shift_target(state, terminal_of(lookahead));
            if (target != ParseTableArrays::none) {
                if (lookahead == END_OF_INPUT && state == tables.accept_state) {
                    return 0;
                }
                // the end of input, once read, stays the look-ahead
                has_lookahead = lookahead == END_OF_INPUT;
                if (p.shifts_before_reporting > 0) {
                    --p.shifts_before_reporting;
                }
                if constexpr (observed) {
                    p.context.observer->token_shifted();
                }
#ifdef QUILLET_CHECKED
                const std::int32_t depth_before = p.context.generator->stack_depth;
#else
                const std::int32_t depth_before = 0;
#endif
                if (!push<observed>(p, target, p.context.scanner->token_value, no_name, depth_before)) {
                    return 1;
                }
                state = target;
                continue;
            }
            if (rule == ParseTableArrays::none) {
                if (!recover<observed>(p, lookahead, has_lookahead)) {
                    return 1;
                }
                state = p.stack.back().state;
                continue;
            }
        }
        if (!reduce<observed>(p, rule, state)) {
            return 1;
        }
    }
}

}  // namespace

ParserState::ParserState(ParserContext& run) : context(run) {
    stack.push_back({tables.start_state, 0});
}

std::int16_t parse_program(ParserContext& context) {
    ParserState p(context);
    return context.observer != nullptr ? run<true>(p) : run<false>(p);
}

}  // namespace quillet
