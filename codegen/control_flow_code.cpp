// Jumps to lines, the IF tests and counted loops.
#include "code_generator.h"

#include <cstring>

#include "code_lines.h"

namespace quillet {

namespace {

// Defines the next conditional label and advances the counter.
void define_cond_label(CodeGenerator& gen) {
    put_around_hex4<".C", ":\n">(gen, gen.cond_label_counter);
    ++gen.cond_label_counter;
}

// The label a new loop opened at the current group and depth is headed by.
// The first loop at a (group, depth) pair takes the plain form; a later one
// there (a loop following another inside the same enclosing loop) gets a
// run-wide serial number behind it, so that no two heads share a label.
LoopHead loop_head_label(CodeGenerator& gen) {
    // ".N%02x%02x", then "%04x" of the serial number.
    LoopHead head;
    head.text[0] = '.';
    head.text[1] = 'N';
    std::size_t length = 2 + put_hex_at_least2(static_cast<std::uint16_t>(gen.loop_group), head.text + 2);
    length += put_hex_at_least2(static_cast<std::uint16_t>(gen.loop_depth), head.text + length);
    // Two to four digits each: the key holds the label's text exactly.
    std::uint64_t key = 0;
    std::memcpy(&key, head.text + 2, length - 2);
    if (!gen.used_loop_heads.insert(key)) {
        hex4_digits(gen.sibling_loop_counter++, head.text + length);
        length += 4;
    }
    head.length = static_cast<std::uint8_t>(length);
    return head;
}

// What a NEXT with no open loop jumps to: a label no loop ever defines.
constexpr const char* no_loop_head = ".Nffffffff";

}  // namespace

void emit_goto(CodeGenerator& gen, std::int16_t line_number) {
    put_around_decimal<"\tljmp\t.L", "\n">(gen, line_number);
}

void emit_gosub(CodeGenerator& gen, std::int16_t line_number) {
    put_around_decimal<"\tlcall\t.L", "\n">(gen, line_number);
}

void emit_return(CodeGenerator& gen) { put_lines<"\tret\n">(gen); }

// Each branch writes its lines up to the first label as one template: the
// subtraction left - right, which sets OV when the signed difference
// overflows, and the test.  Bit 7 of (difference xor OV) is 1 exactly when
// left < right, signed.
void emit_if_jump(CodeGenerator& gen, Relop relop, std::string_view line_text) {
    const std::uint16_t skip = gen.cond_label_counter;
    switch (relop) {
    case Relop::greater:
        put_around_hex4<"\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tjz\t.C",
                        "\n\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n">(gen, skip);
        put_around_hex4<"\tjnz\t.C", "\n">(gen, skip);
        break;
    case Relop::less:
        put_around_hex4<"\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n"
                        "\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n\tjz\t.C",
                        "\n">(gen, skip);
        break;
    case Relop::equal:
    default:  // a value recovery from a syntax error left
        put_around_hex4<"\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n\tjnz\t.C", "\n">(gen, skip);
        break;
    }
    put_around<"\tljmp\t.L", "\n">(gen, line_text);
    define_cond_label(gen);
    count_stack_effect(gen, 2, 0);
}

void emit_loop_top(CodeGenerator& gen) {
    const LoopHead head = loop_head_label(gen);
    put_around<"", ":\n">(gen, head.view());
    gen.open_loop_heads.push_back(head);
    ++gen.loop_depth;
}

void emit_next(CodeGenerator& gen, std::string_view variable_name) {
    const std::uint16_t stay = gen.cond_label_counter;
    const auto leave = static_cast<std::uint16_t>(stay + 1);
    // The variable goes up by one; then old value - limit, the limit off the
    // stack into B.
    put_around<"\tmov\tdptr,#",
               "\n\tmovx\ta,@dptr\n\tinc\ta\n\tmovx\t@dptr,a\n\tpop\tb\n\tclr\tc\n\tdec\ta\n\tsubb\ta,b\n">(
        gen, variable_name);
    put_around_hex4<"\tjnz\t.C", "\n">(gen, stay);
    put_around_hex4<"\tsjmp\t.C", "\n">(gen, leave);
    define_cond_label(gen);
    if (gen.open_loop_heads.empty()) {
        put_around<"\tpush\tb\n\tljmp\t", "\n">(gen, no_loop_head);
    } else {
        --gen.loop_depth;
        put_around<"\tpush\tb\n\tljmp\t", "\n">(gen, gen.open_loop_heads.back().view());
        gen.open_loop_heads.pop_back();
        if (gen.loop_depth == 0) {
            ++gen.loop_group;
        }
    }
    define_cond_label(gen);
    // The limit is popped; it goes back on only on the way to the loop's head.
    count_stack_effect(gen, 1, 0);
}

}  // namespace quillet
