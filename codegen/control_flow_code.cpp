// Jumps to lines, the IF tests and counted loops.
#include "code_generator.h"

#include "format.h"

namespace quillet {

namespace {

// Defines the next conditional label and advances the counter.
void define_cond_label(CodeGenerator& gen) {
    gen.code_stream->print(".C%04x:\n", gen.cond_label_counter);
    ++gen.cond_label_counter;
}

// The label a new loop opened at the current group and depth is headed by.
// The first loop at a (group, depth) pair takes the plain form; a later one
// there (a loop following another inside the same enclosing loop) gets a
// run-wide serial number behind it, so that no two heads share a label.
std::string loop_head_label(CodeGenerator& gen) {
    auto group = static_cast<std::uint16_t>(gen.loop_group);
    auto depth = static_cast<std::uint16_t>(gen.loop_depth);
    std::string label = format_text(".N%02x%02x", group, depth);
    if (!gen.used_loop_heads.insert(label).second) {
        label = format_text(".N%02x%02x%04x", group, depth, gen.sibling_loop_counter++);
    }
    return label;
}

// What a NEXT with no open loop jumps to: a label no loop ever defines.
constexpr const char* no_loop_head = ".Nffffffff";

}  // namespace

void emit_goto(CodeGenerator& gen, std::int16_t line_number) { gen.code_stream->print("\tljmp\t.L%d\n", line_number); }

void emit_gosub(CodeGenerator& gen, std::int16_t line_number) { gen.code_stream->print("\tlcall\t.L%d\n", line_number); }

void emit_return(CodeGenerator& gen) { gen.code_stream->write("\tret\n"); }

void emit_if_jump(CodeGenerator& gen, Relop relop, std::string_view line_text) {
    TextWriter& out = *gen.code_stream;
    const std::uint16_t skip = gen.cond_label_counter;
    // left - right, with OV set when the signed difference overflows
    out.write("\tpop\tb\n\tpop\tacc\n\tclr\tc\n\tsubb\ta,b\n");
    switch (relop) {
    case Relop::greater:
        out.print("\tjz\t.C%04x\n", skip);
        // bit 7 of (difference xor OV) is 1 exactly when left < right, signed
        out.write("\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n");
        out.print("\tjnz\t.C%04x\n", skip);
        break;
    case Relop::less:
        out.write("\tmov\tc,210\n\tmov\t247,c\n\txrl\ta,b\n\tanl\ta,#128\n");
        out.print("\tjz\t.C%04x\n", skip);
        break;
    case Relop::equal:
    default:  // a value recovery from a syntax error left
        out.print("\tjnz\t.C%04x\n", skip);
        break;
    }
    out.print("\tljmp\t.L%s\n", line_text);
    define_cond_label(gen);
    count_stack_effect(gen, 2, 0);
}

void emit_loop_top(CodeGenerator& gen) {
    std::string head = loop_head_label(gen);
    gen.code_stream->print("%s:\n", head);
    gen.open_loop_heads.push_back(std::move(head));
    ++gen.loop_depth;
}

void emit_next(CodeGenerator& gen, std::string_view variable_name) {
    TextWriter& out = *gen.code_stream;
    const std::uint16_t stay = gen.cond_label_counter;
    const auto leave = static_cast<std::uint16_t>(stay + 1);
    out.print("\tmov\tdptr,#%s\n", variable_name);
    out.write("\tmovx\ta,@dptr\n\tinc\ta\n\tmovx\t@dptr,a\n");
    // old value - limit; the limit comes off the stack into B
    out.write("\tpop\tb\n\tclr\tc\n\tdec\ta\n\tsubb\ta,b\n");
    out.print("\tjnz\t.C%04x\n", stay);
    out.print("\tsjmp\t.C%04x\n", leave);
    define_cond_label(gen);
    out.write("\tpush\tb\n");
    if (gen.open_loop_heads.empty()) {
        out.print("\tljmp\t%s\n", no_loop_head);
    } else {
        --gen.loop_depth;
        out.print("\tljmp\t%s\n", gen.open_loop_heads.back());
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
