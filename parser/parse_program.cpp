#include "parser.h"

#include <string>
#include <vector>

#include "basic_grammar.h"

namespace quillet {

namespace {

constexpr std::size_t initial_capacity = 500;
constexpr std::size_t capacity_limit = 10000;

constexpr std::int32_t no_name = -1;

struct StackEntry {
    std::int16_t state;
    std::int16_t value;
    // For a routine-call marker: where its saved name stands in call_names.
    std::int32_t name_slot = no_name;
};

// The parser's run-wide state: its stacks, the look-ahead and the count of
// tokens still to shift before another syntax error is reported.
struct Parser {
    explicit Parser(ParserContext& run) : context(run) {
        stack.reserve(initial_capacity);
        stack.push_back({tables.start_state, 0});
    }

    ParserContext& context;
    const ParseTables& tables = basic_parse_tables();
    const Grammar& grammar = basic_grammar();
    // The state and value stacks, kept as one stack of pairs.
    std::vector<StackEntry> stack;
    // The names saved by the call markers now on the stack, in stack order:
    // calls nest, so the names form a stack of their own.
    std::vector<std::string> call_names;
    std::size_t capacity = initial_capacity;
    bool has_lookahead = false;
    TokenCode lookahead = 0;
    int error_status = 0;
    // Text of an assignment or loop target, from its marker to its store.
    std::string name_buffer;
};

// Value of the symbol at `index` (0-based) of a right side of `length` symbols.
const StackEntry& rhs(const Parser& p, std::size_t length, std::size_t index) {
    return p.stack[p.stack.size() - length + index];
}

const std::string& saved_name(const Parser& p, const StackEntry& marker) {
    return p.call_names[static_cast<std::size_t>(marker.name_slot)];
}

// Pops `count` entries; a call marker among them takes its name along.
void pop_entries(Parser& p, std::size_t count) {
    for (std::size_t i = p.stack.size() - count; i < p.stack.size(); ++i) {
        if (p.stack[i].name_slot != no_name) {
            p.call_names.resize(static_cast<std::size_t>(p.stack[i].name_slot));
            break;
        }
    }
    p.stack.resize(p.stack.size() - count);
}

std::string copy_routine_name(const char* text) {
    std::string name(text);
    if (!name.empty()) {
        name.pop_back();  // the '[' that ends every ROUTINE token
    }
    return name;
}

// Performs the action of `rule`, whose right side is on top of the stack;
// fills in the value (and saved name) of the left side.
void perform_action(Parser& p, int rule, std::size_t length, StackEntry& result) {
    CodeGenerator& gen = *p.context.generator;
    const char* text = p.context.scanner->token_text;
    switch (rule) {
    case 1: emit_program_header(gen); break;
    case 5:
        // the NUMBER shifted just before this marker
        emit_line_label(gen, p.stack.back().value);
        p.context.reporter->current_line = p.stack.back().value;
        break;
    case 8:
    case 10:
    case 12: p.name_buffer = text; break;
    case 9:
    case 13: emit_store_variable(gen, p.name_buffer); break;
    case 11: emit_store_register(gen, p.name_buffer); break;
    case 14: emit_loop_top(gen); break;
    case 15: emit_next(gen, text); break;
    case 16: emit_if_jump(gen, rhs(p, length, 3).value, text); break;
    case 17: emit_goto(gen, rhs(p, length, 1).value); break;
    case 18: emit_gosub(gen, rhs(p, length, 1).value); break;
    case 19: emit_return(gen); break;
    case 20:
    case 54:
        emit_call_read(gen);
        emit_store_acc_variable(gen, text);
        break;
    case 22:
    case 57:
        emit_pop_acc(gen);
        emit_call_print(gen);
        break;
    case 24: emit_title_text(gen); break;
    case 26: skip_remark(gen); break;
    case 27: copy_asm_line(gen); break;
    case 28: emit_mem_write(gen); break;
    case 29:
    case 37:
        result.name_slot = static_cast<std::int32_t>(p.call_names.size());
        p.call_names.push_back(copy_routine_name(text));
        break;
    case 30: emit_routine_call(gen, saved_name(p, rhs(p, length, 1)), rhs(p, length, 2).value, 0); break;
    case 31: emit_end_marker(gen); break;
    case 32: emit_load_variable(gen, text); break;
    case 33: emit_load_register(gen, text); break;
    case 34: emit_load_constant(gen, rhs(p, length, 0).value); break;
    case 36: emit_mem_read(gen); break;
    case 38: emit_routine_call(gen, saved_name(p, rhs(p, length, 1)), rhs(p, length, 2).value, 1); break;
    case 39: emit_add(gen); break;
    case 40: emit_subtract(gen); break;
    case 41: emit_multiply(gen); break;
    case 42: emit_divide(gen); break;
    case 43: emit_modulo(gen); break;
    case 44: emit_and(gen); break;
    case 45: emit_xor(gen); break;
    case 46: emit_or(gen); break;
    case 47: emit_negate(gen); break;
    case 48: result.value = relop_greater; break;
    case 49: result.value = relop_less; break;
    case 50: result.value = relop_equal; break;
    case 51: result.value = 1; break;
    case 52: result.value = 0; break;
    case 59: emit_newline_text(gen); break;
    default: break;
    }
}

// Pushes an entry; false when the stacks would hold their limit.
bool push(Parser& p, StackEntry entry) {
    p.stack.push_back(entry);
    if (p.stack.size() == p.capacity) {
        if (p.capacity == capacity_limit) {
            if (p.context.observer != nullptr) {
                p.context.observer->stack_overflowed();
            }
            report_line_error(*p.context.reporter, "parser stack overflow");
            return false;
        }
        p.capacity = std::min(p.capacity * 2, capacity_limit);
        p.stack.reserve(p.capacity);
    }
    return true;
}

bool reduce(Parser& p, int rule) {
    const Grammar::Rule& r = p.grammar.rules[static_cast<std::size_t>(rule)];
    const std::size_t length = r.rhs.size();
    StackEntry result{0, length != 0 ? rhs(p, length, 0).value : std::int16_t{0}};
    perform_action(p, rule, length, result);
    if (p.context.observer != nullptr) {
        p.context.observer->rule_reduced(rule, length, p.error_status > 0);
    }
    pop_entries(p, length);
    const auto& below = p.tables.states[static_cast<std::size_t>(p.stack.back().state)];
    result.state = below.go_to[static_cast<std::size_t>(r.lhs - p.grammar.terminal_count)];
    return push(p, result);
}

TokenCode read_token(Parser& p) {
    TokenCode code = next_token(*p.context.scanner);
    code = code <= 0 ? TokenCode{0} : code;
    if (p.context.observer != nullptr) {
        p.context.observer->token_read(code);
    }
    return code;
}

enum class Outcome { go_on, accepted, abandoned };

// Pops to the nearest state with a reduction and performs it.
Outcome recover(Parser& p) {
    if (p.context.observer != nullptr) {
        p.context.observer->syntax_error(p.error_status == 0);
    }
    if (p.error_status == 0) {
        report_line_error(*p.context.reporter, "parse error");
    }
    if (p.error_status == 3) {
        if (p.lookahead == END_OF_INPUT) {
            return Outcome::abandoned;
        }
        p.has_lookahead = false;
    }
    p.error_status = 3;
    for (;;) {
        const auto& state = p.tables.states[static_cast<std::size_t>(p.stack.back().state)];
        if (state.reduction != ParseTables::none) {
            return reduce(p, state.reduction) ? Outcome::go_on : Outcome::abandoned;
        }
        if (p.stack.size() == 1) {
            return Outcome::abandoned;
        }
        pop_entries(p, 1);
        if (p.context.observer != nullptr) {
            p.context.observer->entry_popped();
        }
    }
}

Outcome step(Parser& p) {
    const auto& state = p.tables.states[static_cast<std::size_t>(p.stack.back().state)];
    if (state.reduces_without_lookahead) {
        return reduce(p, state.reduction) ? Outcome::go_on : Outcome::abandoned;
    }
    if (!p.has_lookahead) {
        p.lookahead = read_token(p);
        p.has_lookahead = true;
    }
    std::int16_t target = state.shift[static_cast<std::size_t>(terminal_of(p.lookahead))];
    if (target != ParseTables::none) {
        if (p.lookahead == END_OF_INPUT && p.stack.back().state == p.tables.accept_state) {
            return Outcome::accepted;
        }
        // the end of input, once read, stays the look-ahead
        p.has_lookahead = p.lookahead == END_OF_INPUT;
        if (p.error_status > 0) {
            --p.error_status;
        }
        if (p.context.observer != nullptr) {
            p.context.observer->token_shifted();
        }
        return push(p, {target, p.context.scanner->token_value}) ? Outcome::go_on : Outcome::abandoned;
    }
    if (state.reduction != ParseTables::none) {
        return reduce(p, state.reduction) ? Outcome::go_on : Outcome::abandoned;
    }
    return recover(p);
}

}  // namespace

std::int16_t parse_program(ParserContext& context) {
    Parser p(context);
    for (;;) {
        switch (step(p)) {
        case Outcome::go_on: break;
        case Outcome::accepted: return 0;
        case Outcome::abandoned: return 1;
        }
    }
}

}  // namespace quillet
