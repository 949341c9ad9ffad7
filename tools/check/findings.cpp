/*
 * Turns the events of one pass over a BASIC program (lines begun, tokens read, statements
 * recognised, errors) into findings with message texts. begin_line() first settles the line before
 * it through end_line(), then records the new label; statement() follows the FOR nesting and runs
 * the check for its rule. Jumps to lines already seen are resolved at once, the others wait in
 * pending_jumps_ for their label. Names are compared in upper case, and a token's line is an index
 * into line_names_, not the number the user wrote. finish() must come last: it runs the checks
 * that need the whole program and returns the findings in text order.
 */
#include "findings.h"

#include <algorithm>

#include "runtime_labels.h"
#include "scanner.h"
#include "syntax_hints.h"

namespace quillet::check {

namespace {

// Keeps the digits as text, so a number of any length passes: "0010" gives "10". Digits that are
// all zeros, or an empty text, give "0".
std::string without_zeros(const std::string& digits) {
    std::size_t nonzero = digits.find_first_not_of('0');
    return nonzero == std::string::npos ? "0" : digits.substr(nonzero);
}

// Taking the remainder after each digit keeps the value small, so a constant of any length cannot
// overflow: "300" runs through 3 and 30 to 300 % 256 = 44.
unsigned byte_value(const std::string& digits) {
    unsigned value = 0;
    for (char c : digits) {
        value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
    }
    return value;
}

// Compares decimal texts instead of converted numbers, since the digits may exceed every integer
// type. Without leading zeros the longer text is the larger number, and texts of equal length
// compare digit by digit: "0256" becomes "256", which is above "255", while "99" is shorter and so
// below it.
bool above(const std::string& digits, unsigned limit) {
    const std::string plain = without_zeros(digits);
    const std::string bound = std::to_string(limit);
    return plain.size() > bound.size() || (plain.size() == bound.size() && plain > bound);
}

// The label a line defines, as the compiler prints it.
std::string label_text(const std::string& digits) { return std::to_string(number_value(digits)); }

// Expects the name in upper case and returns null for a register that has no entry, which the
// caller takes as nothing to report.
const char* register_use(const std::string& name) {
    static const std::map<std::string, const char*> uses = {
        {"B", "the generated code uses B in every operation on two values, every IF and every NEXT, so the value does "
              "not stay there; use a variable"},
        {"ACC", "the generated code passes every value through the accumulator, so the value does not stay there; "
                "use a variable"},
        {"DPL", "the generated code loads DPTR (DPH:DPL) for every variable and MEM access, so the value does not "
                "stay there; use a variable"},
        {"DPH", "the generated code loads DPTR (DPH:DPL) for every variable and MEM access, so the value does not "
                "stay there; use a variable"},
        {"PSW", "the generated code changes its carry and overflow flags in every calculation and IF, and its bank "
                "bits move the registers R0 to R7; use a variable"},
        {"SP", "SP is the stack pointer that holds the values being calculated, the FOR limits and the return "
               "addresses: changing it wrecks the stack"},
        {"SBUF", "the serial runtime sends and receives through SBUF: writing it sends a byte on the serial line and "
                 "can cut into PRINT and TITLE output"},
        {"SCON", "the serial runtime's basint sets SCON up for the serial line: changing it breaks PRINT, READ and "
                 "TITLE"},
        {"TMOD", "the serial runtime's basint sets timer 1 up in TMOD as the baud-rate generator: changing it breaks "
                 "PRINT, READ and TITLE"},
        {"TH1", "timer 1 (TH1, TL1) makes the serial runtime's baud rate: changing it breaks PRINT, READ and TITLE"},
        {"TL1", "timer 1 (TH1, TL1) makes the serial runtime's baud rate: changing it breaks PRINT, READ and TITLE"},
        {"TCON", "TCON's TR1 bit runs timer 1, the serial runtime's baud-rate generator: changing it can stop PRINT, "
                 "READ and TITLE"},
        {"IE", "the runtime has no interrupt routines: an interrupt enabled here jumps to a vector that holds none"},
    };
    auto found = uses.find(name);
    return found == uses.end() ? nullptr : found->second;
}

// Only the first word of the ASM text decides. Conditional jumps are left out because they can go
// on to the next line, which is then still reached from here.
bool asm_ends_flow(const std::string& raw_text) {
    std::size_t i = raw_text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return false;
    }
    std::size_t j = raw_text.find_first_of(" \t;\n", i);
    std::string word = upper(raw_text.substr(i, j == std::string::npos ? std::string::npos : j - i));
    return word == "LJMP" || word == "SJMP" || word == "AJMP" || word == "JMP" || word == "RET" || word == "RETI";
}

// The longest token the compiler's scanner holds wherever it starts: a longer
// one fits only when it starts early enough in a block the scanner reads, and
// one of 1023 characters never does.
constexpr std::size_t longest_safe_token = 511;

}  // namespace

ProgramChecks::ProgramChecks(const std::vector<Library>& libraries, bool libraries_given)
    : libraries_(libraries), libraries_given_(libraries_given) {
    // The order settles who is named when a label is defined more than once: emplace keeps the
    // first library, while the assignments below replace a library's entry by the runtime's, and
    // START replaces whatever stood there.
    for (const auto& library : libraries_) {
        for (const LibraryLabel& label : library.labels) {
            taken_labels_.emplace(upper(label.name), "the label " + label.name + " in the library " + library.path);
        }
    }
    for (const char* label : runtime_labels) {
        taken_labels_[upper(label)] = std::string("the runtime library's label ") + label;
    }
    taken_labels_["START"] = "the program's entry label start";
}

// The line's name is copied into the finding now, so at.line must already index an entry of
// line_names_.
void ProgramChecks::report(Kind kind, const Token& at, std::string text) {
    found_.push_back({kind, at.offset, at.physical_line, line_names_[at.line], std::move(text)});
}

// ---- lines ----

std::size_t ProgramChecks::begin_line(const Token& at, std::int16_t value, bool recovering) {
    // Recovery may reduce the marker again and again at the same value: one
    // line, whatever the count.
    if (recovering && current_label_.index != no_index && current_label_value_ == value) {
        return current_line_;
    }
    current_label_value_ = value;
    // The old line is settled while current_line_ still points to it. On the first call this reads
    // line_has_error_ before anything is pushed here, so that vector needs an entry from the
    // start.
    end_line();
    // The label is the value on the parser's stack: the line's NUMBER, or
    // while the parser recovers, whatever value stands where it expects one.
    const bool written = at.code == NUMBER && number_value(at.text) == value;
    Token number = at;
    if (!written) {
        // A value that recovery put in place of a number has no digits in the source, so the
        // label's own value becomes the text that messages and comparisons use.
        number.text = std::to_string(value);
    }
    const std::string& digits = number.text;
    const std::string name = without_zeros(digits);
    line_names_.push_back(name);
    line_has_error_.push_back(false);
    // One index serves both line_names_ and line_has_error_, so the two must grow together.
    current_line_ = line_names_.size() - 1;
    // Messages about this number find their line name through number.line, so it has to point to
    // the entry just added.
    number.line = current_line_;
    current_label_ = number;

    // Every label the compiler writes exists for the jumps, also one written
    // while the parser recovers from an error; only the first of each value
    // counts, as the assembler takes it.
    LineLabel label{number, open_loop_, !last_ends_flow_ && !error_since_statement_, last_is_end_, recovering};
    // The label keeps a snapshot of the moment: the loop open here, whether the code before it
    // runs on into it, and whether an END stood just before. A later line with the same value does
    // not replace it, so jumps are measured against the first.
    auto [first, fresh] = labels_.emplace(value, label);
    // A label that recovery wrote is the error's echo, not a line number the
    // user wrote twice.
    if (!recovering && (fresh || !first->second.recovering)) {
        line_number_used(number, value, written, fresh ? nullptr : &first->second);
    }
    if (fresh) {
        // These are the forward jumps to this value. Once resolved they must leave the map,
        // because finish() reports whatever remains there as a jump to a line that does not exist.
        auto [from, to] = pending_jumps_.equal_range(value);
        for (auto j = from; j != to; ++j) {
            resolve(j->second, first->second);
        }
        pending_jumps_.erase(from, to);
    }
    return current_line_;
}

// A line number as written: twice, or too large for its label.
void ProgramChecks::line_number_used(const Token& number, std::int16_t value, bool written,
                                     const LineLabel* earlier) {
    const std::string& name = line_names_[number.line];
    if (earlier != nullptr) {
        report(Kind::line_number, number,
               "line number " + name + " is used twice (first on physical line " +
                   std::to_string(earlier->number.physical_line) + "): the assembler rejects the second label .L" +
                   std::to_string(value));
    }
    // With the number taken modulo 65536 into 16 signed bits, 40000 becomes -25536 and its label
    // is rejected, while 70000 becomes 4464 and gets a label that looks like another line's. Text
    // made up from a recovered value is not tested, since the user did not write it.
    if (written && above(number.text, 32767)) {
        report(Kind::line_number, number,
               "line number " + name + " is above 32767: its label is printed as .L" + std::to_string(value) +
                   (value < 0 ? ", which the assembler rejects" : ", from the number modulo 65536") +
                   "; use a number up to 32767");
    }
}

// The flags have different lifetimes. The line's own flag is read when that line ends,
// error_since_statement_ lasts until the next statement, and errors_ only grows, so that a loop
// can tell whether an error came after its FOR.
void ProgramChecks::error_seen(std::size_t line) {
    line_has_error_[line] = true;
    any_error_ = true;
    error_since_statement_ = true;
    ++errors_;
}

// What waited for the end of a line: a syntax error in it drops the
// findings about its constants and the reads it holds.
void ProgramChecks::end_line() {
    // Runs before the next line is recorded and once more from finish(), because an error may
    // still turn up anywhere in the line. Until then its constants, warnings and reads are held
    // back.
    const bool damaged = line_has_error_[current_line_];
    for (const ConstantSeen& c : constants_in_line_) {
        const std::string& digits = c.token.text;
        if (damaged || c.damaged || !above(digits, 255)) {
            continue;
        }
        const std::string plain = without_zeros(digits);
        // For 300 the message says that the chip holds 44.
        const std::string held = std::to_string(byte_value(digits));
        report(Kind::constant_above_255, c.token, c.address_byte ? "MEM address byte " + plain + " is above 255: the chip uses " + held +
                                                 " (" + plain + " modulo 256)"
                                           : "constant " + plain + " is above 255: the chip holds " + held + " (" +
                                                 plain + " modulo 256)");
    }
    constants_in_line_.clear();
    constant_texts_in_line_.clear();
    division_by_zero_in_line_ = false;
    if (!damaged) {
        found_.insert(found_.end(), line_warnings_.begin(), line_warnings_.end());
        // The line turned out whole, so its reads now count for the check at the end of the
        // program.
        first_read_.merge(reads_in_line_);
    } else {
        // A statement swallowed by the error may have given these a value.
        given_.insert(names_in_line_.begin(), names_in_line_.end());
    }
    line_warnings_.clear();
    reads_in_line_.clear();
    names_in_line_.clear();
}

// ---- tokens and names ----

void ProgramChecks::token_read(const Token& token) {
    token_length(token);
    if (token.code != VARIABLE) {
        return;
    }
    const std::string name = upper(token.text);
    names_in_line_.insert(name);
    // Only the first appearance of a name is tested against the labels, which gives one message
    // for each variable. Later appearances can differ from the first in letter case alone, so they
    // are tested for that.
    if (spellings_.emplace(name, token.text).second) {
        label_clash(token);
    } else {
        letter_case_twin(token);
    }
}

void ProgramChecks::token_length(const Token& token) {
    // The insertion stands last in the condition, so it runs only for a token that is too long;
    // the set then holds just those texts, and each is told once.
    if (token.text.size() <= longest_safe_token || token.code == END_OF_INPUT ||
        !long_tokens_reported_.insert(token.text).second) {
        return;
    }
    report(Kind::long_token, token, std::string(token.code == NUMBER ? "this number" : "this name") + " has " +
                          std::to_string(token.text.size()) +
                          " characters: the compiler's scanner holds a name or number of up to 511 characters "
                          "wherever it stands, a longer one only where it happens to start early in a block of "
                          "the scanner's reads (so an edit before it can stop the compiler); shorten it to 511 "
                          "characters or fewer");
}

void ProgramChecks::label_clash(const Token& variable) {
    // taken_labels_ has upper-case keys, so the name must be folded before the lookup.
    auto clash = taken_labels_.find(upper(variable.text));
    if (clash != taken_labels_.end()) {
        report(Kind::name_clash, variable, "variable " + variable.text + " has the name of " + clash->second +
                               ", and the assembler takes both for one name: rename the variable");
    }
}

void ProgramChecks::letter_case_twin(const Token& variable) {
    const std::string& first = spellings_[upper(variable.text)];
    // The first spelling is the reference: after Count, a COUNT is told once, however often it
    // returns, and a further spelling such as count is told separately.
    if (first == variable.text || !spellings_reported_.insert(variable.text).second) {
        return;
    }
    // A name in a line with a syntax error may be a remark's word read as a name.
    line_warnings_.push_back({Kind::letter_case_twin, variable.offset, variable.physical_line,
                              line_names_[variable.line],
                              variable.text + " and " + first + " differ only in letter case: they are one variable "
                              "(the compiler keeps one byte for both, and the assembler, through quillet-sdas, "
                              "gives both one spelling); write the name one way"});
}

// No position is kept: a name counts as given for the whole program, wherever the assignment
// stands.
void ProgramChecks::assigned(const Token& variable) { given_.insert(upper(variable.text)); }

void ProgramChecks::variable_read(const Token& variable, bool damaged) {
    if (!damaged) {
        reads_in_line_.emplace(upper(variable.text), variable);
    }
}

// Only the constants above 255 are kept until their line ends, each text
// once: a line may hold any number of constants.
std::size_t ProgramChecks::constant(const Token& number, bool damaged) {
    // Every constant uses up a number, kept or not, so the ids in constants_in_line_ rise and
    // address_byte() can search them by halves.
    const std::size_t id = constants_seen_++;
    // The same constant again in the line is the same mistake: one message.
    if (above(number.text, 255) && constant_texts_in_line_.insert(number.text).second) {
        constants_in_line_.push_back({number, damaged, false, id});
    }
    return id;
}

// Called with the id that constant() returned, once it is clear that the value is a byte of a MEM
// address. This changes only the wording of the message. An id that is not found belongs to a
// constant up to 255, or to a repeat of a text already kept, and nothing happens. It has to come
// before end_line(), which writes the messages and empties the list.
void ProgramChecks::address_byte(std::size_t constant) {
    auto found = std::lower_bound(constants_in_line_.begin(), constants_in_line_.end(), constant,
                                  [](const ConstantSeen& c, std::size_t id) { return c.id < id; });
    if (found != constants_in_line_.end() && found->id == constant) {
        found->address_byte = true;
    }
}

void ProgramChecks::division_by_zero(const Token& operation, bool damaged) {
    // Once a line: the same mistake again is no news.
    if (damaged || division_by_zero_in_line_) {
        // A damaged operation returns before the flag is set, so it does not use up the line's one
        // message.
        return;
    }
    division_by_zero_in_line_ = true;
    const std::string what = operation.code == MOD ? "MOD by the constant 0" : "division by the constant 0";
    // Waits with the line's other warnings, so a syntax error later in the same line still drops
    // it.
    line_warnings_.push_back({Kind::division_by_zero, operation.offset, operation.physical_line, line_names_[operation.line],
                              what + ": the result is not defined (the chip's runtime gives a meaningless value); "
                                     "divide by a number other than 0"});
}

void ProgramChecks::routine_call(const Token& routine) {
    // The last character of the token's text is not part of the name, and undefined_routines()
    // cuts it off in the same way for its message.
    routine_calls_.emplace(upper(routine.text.substr(0, routine.text.size() - 1)), routine);
}

void ProgramChecks::zero_in_title(const Token& title) {
    report(Kind::title_zero, title, "a zero byte in the TITLE text ends it early for the title routine, and the text bytes after "
                    "it run as instructions");
}

// ---- syntax and the compiler's own stops ----

void ProgramChecks::syntax_error(const Token& place, const std::string& text) {
    // Only adds the message. The line is marked as damaged by error_seen(), which is a separate
    // call.
    report(Kind::syntax_error, place, text);
}

void ProgramChecks::stack_overflow(const Token& at) {
    report(Kind::program_too_long, at, "the program is too long or nested too deeply for the compiler's parser (about 9990 lines): the "
                 "compiler stops here with \"parser stack overflow\"");
}

// Takes the place as separate values instead of a token; line is again an index into line_names_.
void ProgramChecks::fatal(Kind kind, std::int64_t offset, int physical_line, std::size_t line,
                          const std::string& text) {
    found_.push_back({kind, offset, physical_line, line_names_[line], text});
}

// The 8051 has 64 KB of code memory; past it the code wraps to address 0.
bool ProgramChecks::code_so_far(std::int64_t bytes) {
    constexpr std::int64_t code_memory = 65536;
    // Exactly 65536 bytes still fit, 65537 do not. The result tells the caller whether the count
    // still matters: true while the limit is not known to be passed, false from the message on.
    // Before the first label there is no place to report at, so the answer stays true.
    if (code_memory_passed_ || bytes <= code_memory || current_label_.index == no_index) {
        return !code_memory_passed_;
    }
    code_memory_passed_ = true;
    report(Kind::code_memory_passed, current_label_, "the code has passed the end of code memory (64 KB) by the end of this line: the "
                               "program's own code reaches at least " + std::to_string(bytes) +
                               " bytes from address 0 by its end, without the runtime library; shorten the "
                               "program");
    return false;
}

// ---- statements ----

void ProgramChecks::statement(const StatementSeen& s) {
    // Has to come before the checks below: if this statement is itself an END, its check sets
    // end_pending_ again, and handling the earlier END afterwards would lose that.
    if (end_pending_) {
        end_followed(s);
    }
    // Loops pair as the compiler's counters pair them, whatever the damage.
    if (s.rule == rules::for_loop) {
        loop_opened(s);
    } else if (s.rule == rules::next_loop) {
        loop_closed(s);
    }
    // A damaged statement may lack the operands that these checks read, so it takes part only in
    // the loop pairing above and the ASM names below.
    if (!s.damaged) {
        using Check = void (ProgramChecks::*)(const StatementSeen&);
        struct StatementCheck {
            int rule;
            Check check;
        };
        static constexpr StatementCheck checks[] = {
            {rules::goto_line, &ProgramChecks::jump},
            {rules::gosub_line, &ProgramChecks::jump},
            {rules::if_jump, &ProgramChecks::jump},
            {rules::return_from_gosub, &ProgramChecks::return_inside_loop},
            {rules::end_marker, &ProgramChecks::end_not_stopping},
            {rules::register_assignment, &ProgramChecks::register_assigned},
        };
        for (const StatementCheck& c : checks) {
            if (c.rule == s.rule) {
                (this->*c.check)(s);
            }
        }
    }
    if (s.rule == rules::asm_line) {
        asm_names(s);  // a name in a damaged ASM line may still be set there
    }
    // Read by begin_line() for the next label. An IF is not in the list, since its condition may
    // fail, and neither is END, which does not stop the program.
    last_ends_flow_ = s.rule == rules::goto_line || s.rule == rules::return_from_gosub ||
                      (s.rule == rules::asm_line && asm_ends_flow(s.raw_text));
    last_is_end_ = s.rule == rules::end_marker;
    error_since_statement_ = s.damaged;
}

void ProgramChecks::jump(const StatementSeen& s) {
    // The loop open at the jump is stored with it, because by the time a forward target turns up
    // open_loop_ may have changed.
    Jump j{s.rule, s.first, s.operand, open_loop_};
    const std::int16_t value = number_value(j.target.text);
    if (s.rule == rules::gosub_line) {
        gosubs_.emplace(value, s.first);
    }
    // A target already seen is behind the jump and is settled now; any other waits until
    // begin_line() meets its value.
    auto label = labels_.find(value);
    if (label != labels_.end()) {
        resolve(j, label->second);
    } else {
        pending_jumps_.emplace(value, j);
    }
}

// A jump whose target value has a line: THEN reaches it only when its text
// is the label's; GOTO leaving a loop or entering one is told.
void ProgramChecks::resolve(const Jump& j, const LineLabel& label) {
    const std::string& digits = j.target.text;
    if (j.rule == rules::if_jump && label_text(label.number.text) != digits) {
        const std::string printed = label_text(label.number.text);
        std::string text = "THEN " + digits + " jumps to the label .L" + digits + ", but line " +
                           without_zeros(label.number.text) + " is labelled .L" + printed;
        // A negative label gets no suggestion, since the assembler rejects it anyway.
        if (printed[0] != '-') {
            text += ": write THEN " + printed;
        }
        report(Kind::jump_target, j.target, text);
        return;
    }
    // A FOR or NEXT swallowed by a syntax error before both places may have
    // changed which loops are open: then nothing is said about loops.
    if (j.rule != rules::gosub_line && errors_ == 0) {
        loops_left_or_entered(j, label);
    }
}

void ProgramChecks::missing_target(const Jump& j) {
    const std::string& digits = j.target.text;
    // The finding for THEN stands at the number, the one for GOTO or GOSUB at the keyword, which
    // also decides its place in the sorted result.
    if (j.rule == rules::if_jump) {
        report(Kind::jump_target, j.target, "THEN " + digits + ": there is no line " + without_zeros(digits));
    } else {
        report(Kind::jump_target, j.keyword, keyword_word(j.keyword.code) + " " + digits + ": there is no line " + without_zeros(digits));
    }
}

std::string ProgramChecks::loop_name(std::size_t loop) const {
    const Loop& l = loops_[loop];
    return "the FOR " + l.variable.text + " loop of line " + line_names_[l.keyword.line];
}

// The loops open at the jump and at its target form two chains of the loop
// tree: those above their common part are left, or entered from outside.
void ProgramChecks::loops_left_or_entered(const Jump& j, const LineLabel& label) {
    // Climbs from both ends, the deeper side first, until the two meet. From a loop at depth 2 to
    // a line outside all loops, both loops end up in left, innermost first. From one loop at depth
    // 1 to another beside it, the first goes into left and the second into entered, so a single
    // jump can give both findings. No loop counts as depth 0, and for that reason no_index is not
    // used to index loops_.
    std::size_t from = j.loop;
    std::size_t to = label.loop;
    std::vector<std::size_t> left;
    std::vector<std::size_t> entered;
    auto depth = [&](std::size_t l) { return l == no_index ? 0 : loops_[l].depth; };
    while (from != to) {
        if (depth(from) >= depth(to)) {
            left.push_back(from);
            from = loops_[from].parent;
        } else {
            entered.push_back(to);
            to = loops_[to].parent;
        }
    }
    const std::string what = (j.rule == rules::if_jump ? "THEN " : keyword_word(j.keyword.code) + " ") + j.target.text;
    if (!left.empty()) {
        std::string text = left.size() == 1
                               ? what + " leaves " + loop_name(left[0]) + ": its limit byte stays on the stack"
                               : what + " leaves " + std::to_string(left.size()) + " open FOR loops (the innermost is " +
                                     loop_name(left[0]) + "): their limit bytes stay on the stack";
        report(Kind::jump_out_of_loop, j.keyword, text + ", and each such jump leaves more, until the stack overflows; leave a loop "
                                     "through its NEXT");
    }
    if (!entered.empty()) {
        std::string text = entered.size() == 1 ? what + " jumps into " + loop_name(entered[0])
                                               : what + " jumps into " + std::to_string(entered.size()) +
                                                     " FOR loops (the innermost is " + loop_name(entered[0]) + ")";
        report(Kind::jump_into_loop, j.keyword, text + " from outside it: its NEXT then takes a limit byte that no FOR pushed, and "
                                     "the stack loses its balance; enter a loop only through its FOR");
    }
}

void ProgramChecks::loop_opened(const StatementSeen& s) {
    // The depth is one more than the parent's, and the climb in loops_left_or_entered() relies on
    // that to end. The error count is kept so that unclosed_loops() can see whether an error
    // followed this FOR.
    Loop loop{s.first, s.operand, open_loop_, open_loop_ == no_index ? 1 : loops_[open_loop_].depth + 1, false,
              errors_};
    loops_.push_back(std::move(loop));
    // Loops are referred to by index because loops_ may move its elements when it grows.
    open_loop_ = loops_.size() - 1;
}

void ProgramChecks::loop_closed(const StatementSeen& s) {
    const std::string& name = s.operand.text;
    if (open_loop_ == no_index) {
        // A FOR swallowed by a syntax error before it may be the one it closes.
        if (!s.damaged && !any_error_) {
            report(Kind::loop_pairing, s.first, "NEXT " + name + " without an open FOR loop: it jumps to a loop head that no FOR "
                              "defines");
        }
        return;
    }
    Loop& opening = loops_[open_loop_];
    opening.closed = true;
    open_loop_ = opening.parent;
    if (!s.damaged && errors_ == 0 && upper(opening.variable.text) != upper(name)) {
        // The difference between the two addresses is the loop's index. open_loop_ cannot be used
        // here, as it already names the parent.
        report(Kind::loop_unclosed, s.first, "NEXT " + name + " closes " + loop_name(static_cast<std::size_t>(&opening - loops_.data())) +
                                ": " + name + " is stepped and tested against " + opening.variable.text +
                                "'s limit; write NEXT " + opening.variable.text);
    }
}

void ProgramChecks::return_inside_loop(const StatementSeen& s) {
    // Goes by the order of the text: a RETURN between a FOR and its NEXT counts as inside the
    // loop. After any syntax error the nesting is uncertain, so nothing is said.
    if (open_loop_ == no_index || errors_ != 0) {
        return;
    }
    report(Kind::return_inside_loop, s.first, "RETURN inside " + loop_name(open_loop_) + ": RETURN takes the loop's limit byte for the "
                        "return address of a GOSUB and jumps astray; close the loop with its NEXT before RETURN");
}

void ProgramChecks::end_not_stopping(const StatementSeen& s) {
    // The message waits for the next statement, so an END that is the last statement of the
    // program gives none.
    end_pending_ = true;
    end_statement_ = s.first;
}

// The statement after an END: it runs next.
void ProgramChecks::end_followed(const StatementSeen& next) {
    end_pending_ = false;
    std::string what = next.first.line == end_statement_.line ? std::string("the statement after it runs next")
                                                              : "line " + line_names_[next.first.line] + " runs next";
    const std::string& here = line_names_[end_statement_.line];
    report(Kind::end_before_lines, end_statement_, "END does not stop the program: " + what +
                                   "; to stop, use a line that jumps to itself (" + here + " GOTO " + here + ")");
}

void ProgramChecks::register_assigned(const StatementSeen& s) {
    const std::string& name = s.first.text;
    if (const char* use = register_use(upper(name))) {
        report(Kind::register_in_use, s.first, "assigning " + name + ": " + use);
    }
}

// A name written in an ASM line may be set there.
void ProgramChecks::asm_names(const StatementSeen& s) {
    std::string word;
    // The added blank closes a word that ends the text. Every run of letters and digits counts, so
    // "mov dptr,#count" marks MOV, DPTR and COUNT as given. That can only hide a finding about a
    // variable with such a name, not create one.
    for (char c : s.raw_text + " ") {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            word += c;
        } else if (!word.empty()) {
            given_.insert(upper(word));
            word.clear();
        }
    }
}

// ---- the end of the program ----

void ProgramChecks::subroutines_fallen_into() {
    for (const auto& [value, call] : gosubs_) {
        auto found = labels_.find(value);
        // A GOSUB to a line that does not exist is told by missing_target(). A line that the code
        // before it does not run into is what a subroutine should be, so it is passed over.
        if (found == labels_.end() || !found->second.falls_in) {
            continue;
        }
        const LineLabel& target = found->second;
        const std::string name = without_zeros(target.number.text);
        std::string text = "line " + name + " is called by GOSUB (line " + line_names_[call.line] +
                           ") but is also reached from the line before it";
        if (target.after_end) {
            text += " (END does not stop the program)";
        }
        text += ": its RETURN then finds no GOSUB to return to; end the code before it with a GOTO";
        report(Kind::subroutine_run_into, target.number, text);
    }
}

void ProgramChecks::unclosed_loops() {
    // Only errors after the FOR matter here, unlike the checks that fall silent after any error:
    // an earlier one cannot have swallowed this loop's NEXT.
    for (const Loop& loop : loops_) {
        // A syntax error after it may have swallowed its NEXT.
        if (!loop.closed && errors_ == loop.errors_before) {
            report(Kind::loop_unclosed, loop.keyword, "FOR " + loop.variable.text +
                                         " is never closed by a NEXT: its limit byte stays on the stack");
        }
    }
}

// The order of read and assignment is not looked at. A name assigned only further down is not
// reported, since a jump may run that line first; a name is told only if nothing in the program
// gives it a value.
void ProgramChecks::read_before_given() {
    for (const auto& [name, read] : first_read_) {
        if (given_.count(name) == 0) {
            report(Kind::read_never_given, read, read.text + " is read but never given a value (by an assignment, READ or FOR): "
                                         "external memory does not start at zero");
        }
    }
}

void ProgramChecks::undefined_routines() {
    // Without libraries on the command line it is not known which routines will be linked in, so
    // none can be called undefined.
    if (!libraries_given_) {
        return;
    }
    // The runtime's routines are there in every build that runs: the
    // program's own code calls them.
    std::set<std::string> defined;
    for (const char* label : runtime_labels) {
        defined.insert(upper(label));
    }
    for (const auto& library : libraries_) {
        for (const LibraryLabel& label : library.labels) {
            defined.insert(upper(label.name));
        }
    }
    for (const auto& [name, call] : routine_calls_) {
        if (defined.count(name) == 0) {
            report(Kind::name_clash, call, "routine " + call.text.substr(0, call.text.size() - 1) +
                               " is defined neither by the runtime nor by a library given with -l");
        }
    }
}

std::vector<Finding> ProgramChecks::finish() {
    // No further line follows to settle the last one. This must come before the checks below,
    // because it adds the last line's reads and, if that line is damaged, marks its names as
    // given.
    end_line();
    for (const auto& [value, j] : pending_jumps_) {
        missing_target(j);
    }
    subroutines_fallen_into();
    unclosed_loops();
    read_before_given();
    undefined_routines();
    // The checks above report out of text order. The stable sort keeps findings at the same offset
    // in the order in which they were made.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    // Gives the list away, so finish() is meant to be called once.
    return std::move(found_);
}

// Needs nothing from the program: it goes through the labels marked as filtered out when the
// libraries were read, and its findings follow the order of the libraries and of their labels.
std::vector<LibraryFinding> check_libraries(const std::vector<Library>& libraries) {
    std::vector<LibraryFinding> found;
    for (const Library& library : libraries) {
        for (const LibraryLabel& label : library.labels) {
            if (label.filtered_out) {
                found.push_back({library.path, label.physical_line,
                                 "label " + label.name + " is on a line that the compiler's push/pop filter removes "
                                 "(a push\\tacc line directly followed by a pop\\tacc line), so the label is lost: put "
                                 "it on a line of its own"});
            }
        }
    }
    return found;
}

}  // namespace quillet::check
