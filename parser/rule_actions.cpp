// The rules' actions: each performs its construct's code generation as the
// rule is reduced.  The rule each serves is named in the grammar's rows.
#include <string>

#include "code_generator.h"
#include "grammar.h"
#include "parser_state.h"
#include "raw_text.h"

namespace quillet::rule_actions {

namespace {

std::string_view saved_name(const Reduction& r, const StackEntry& marker) {
    return r.parser.call_names.at(marker.name_slot);
}

// A ROUTINE token's text is the name and the '[' that ends it.  Error
// recovery can reduce a call mark behind another token, even at the end of
// the input with an empty text.
std::string_view routine_name(std::string_view text) {
    if (!text.empty()) {
        text.remove_suffix(1);
    }
    return text;
}

// The rest of the line up to one of `ends`, read into the buffer the
// statements share.
std::string_view raw_text(Reduction& r, std::string_view ends) {
    std::string& text = r.gen().raw_text;
    text.clear();
    read_raw_stretches(r.scanner(), ends, text);
    return text;
}

// The buffer is kept only while it is small: the memory of a very long line
// goes back once its statement is written.
void done_with_raw_text(Reduction& r) {
    constexpr std::size_t kept_capacity = std::size_t{1} << 16;
    if (r.gen().raw_text.capacity() > kept_capacity) {
        std::string().swap(r.gen().raw_text);
    }
}

}  // namespace

void program_header(Reduction& r) { emit_program_header(r.gen()); }

// The NUMBER shifted just before this marker labels the line.
void line_label(Reduction& r) {
    const std::int16_t line_number = r.parser.stack.back().value;
    r.parser.context.reporter->current_line = line_number;
    emit_line_label(r.gen(), line_number);
}

void save_target_name(Reduction& r) { r.parser.target_name.keep(r.token_view()); }
void store_target_variable(Reduction& r) { emit_store_variable(r.gen(), r.parser.target_name.view()); }
void store_target_register(Reduction& r) { emit_store_register(r.gen(), r.parser.target_name.view()); }

void loop_top(Reduction& r) { emit_loop_top(r.gen()); }
void next_loop(Reduction& r) { emit_next(r.gen(), r.token_view()); }

// IF ( expr relop expr ) THEN NUMBER: the relop's value, the line's text.
void if_jump(Reduction& r) { emit_if_jump(r.gen(), static_cast<Relop>(r.value(3)), r.token_text()); }

void goto_line(Reduction& r) { emit_goto(r.gen(), r.value(1)); }
void gosub_line(Reduction& r) { emit_gosub(r.gen(), r.value(1)); }
void return_from_gosub(Reduction& r) { emit_return(r.gen()); }

// Runs behind each VARIABLE of a READ.
void read_variable(Reduction& r) {
    emit_read_variable(r.gen(), r.token_view());
}

// Runs behind each expression of a PRINT.
void print_value(Reduction& r) { emit_print_value(r.gen()); }

void title_text(Reduction& r) {
    emit_title_text(r.gen(), raw_text(r, title_text_ends));
    done_with_raw_text(r);
}

void remark(Reduction& r) {
    raw_text(r, line_text_ends);
    done_with_raw_text(r);
    emit_remark_line(r.gen());
}

void asm_line(Reduction& r) {
    emit_asm_line(r.gen(), raw_text(r, line_text_ends));
    done_with_raw_text(r);
}

void mem_write(Reduction& r) { emit_mem_write(r.gen()); }

void save_routine_name(Reduction& r) {
    r.result.name_slot = r.parser.call_names.push(routine_name(r.token_view()));
}

// ROUTINE mark routine_arg: the mark holds the name, routine_arg whether
// there is an argument.
void call_statement(Reduction& r) {
    emit_routine_call(r.gen(), saved_name(r, r.symbol(1)), r.value(2) != 0, false);
}
void call_value(Reduction& r) { emit_routine_call(r.gen(), saved_name(r, r.symbol(1)), r.value(2) != 0, true); }

void end_marker(Reduction& r) { emit_end_marker(r.gen()); }

void load_variable(Reduction& r) { emit_load_variable(r.gen(), r.token_view()); }
void load_register(Reduction& r) { emit_load_register(r.gen(), r.token_view()); }
void load_constant(Reduction& r) { emit_load_constant(r.gen(), r.value(0)); }
void mem_read(Reduction& r) { emit_mem_read(r.gen()); }

void add(Reduction& r) { emit_add(r.gen()); }
void subtract(Reduction& r) { emit_subtract(r.gen()); }
void multiply(Reduction& r) { emit_multiply(r.gen()); }
void divide(Reduction& r) { emit_divide(r.gen()); }
void modulo(Reduction& r) { emit_modulo(r.gen()); }
void bitwise_and(Reduction& r) { emit_and(r.gen()); }
void bitwise_xor(Reduction& r) { emit_xor(r.gen()); }
void bitwise_or(Reduction& r) { emit_or(r.gen()); }
void negate(Reduction& r) { emit_negate(r.gen()); }

void relop_greater(Reduction& r) { r.result.value = static_cast<std::int16_t>(Relop::greater); }
void relop_less(Reduction& r) { r.result.value = static_cast<std::int16_t>(Relop::less); }
void relop_equal(Reduction& r) { r.result.value = static_cast<std::int16_t>(Relop::equal); }

void with_argument(Reduction& r) { r.result.value = 1; }
void without_argument(Reduction& r) { r.result.value = 0; }

void print_newline(Reduction& r) { emit_newline_text(r.gen()); }

}  // namespace quillet::rule_actions
