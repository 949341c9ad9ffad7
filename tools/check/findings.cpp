#include "findings.h"

#include <algorithm>
#include <map>
#include <set>

#include "runtime_labels.h"
#include "syntax_hints.h"

namespace quillet::check {

namespace {

std::string without_zeros(const std::string& digits) {
    std::size_t nonzero = digits.find_first_not_of('0');
    return nonzero == std::string::npos ? "0" : digits.substr(nonzero);
}

// A NUMBER's value as the compiler keeps it: modulo 65536, read as signed.
std::int16_t number_value(const std::string& digits) {
    std::uint16_t value = 0;
    for (char c : digits) {
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return static_cast<std::int16_t>(value);
}

unsigned byte_value(const std::string& digits) {
    unsigned value = 0;
    for (char c : digits) {
        value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
    }
    return value;
}

bool above(const std::string& digits, unsigned limit) {
    const std::string plain = without_zeros(digits);
    const std::string bound = std::to_string(limit);
    return plain.size() > bound.size() || (plain.size() == bound.size() && plain > bound);
}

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

bool ends_flow(const Statement& s) {
    if (s.rule == goto_line || s.rule == return_statement) {
        return true;
    }
    if (s.rule != asm_line) {
        return false;
    }
    std::size_t i = s.raw_text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return false;
    }
    std::size_t j = s.raw_text.find_first_of(" \t;\n", i);
    std::string word = upper(s.raw_text.substr(i, j == std::string::npos ? std::string::npos : j - i));
    return word == "LJMP" || word == "SJMP" || word == "AJMP" || word == "JMP" || word == "RET" || word == "RETI";
}

class Checker {
public:
    Checker(const SourceText& source, const WatchResult& watch, const std::vector<Library>& libraries,
            bool libraries_given)
        : source_(source), watch_(watch), m_(watch.model), libraries_(libraries),
          libraries_given_(libraries_given) {}

    std::vector<Finding> run() {
        syntax();
        line_labels();
        for (std::size_t i = 0; i < m_.statements.size(); ++i) {
            statement(i);
        }
        gosub_targets();
        variables();
        routines();
        constants();
        for (std::size_t title : m_.zero_in_title) {
            error_at(title, "a zero byte in the TITLE text ends it early for the title routine, and the text bytes "
                            "after it run as instructions");
        }
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
        return found_;
    }

private:
    const Token& token(std::size_t i) const { return m_.tokens[i]; }
    const std::string& line_of(std::size_t t) const { return m_.line_names[token(t).line]; }

    std::size_t offset_of(std::size_t t) const {
        if (token(t).code == END_OF_INPUT && !source_.text.empty()) {
            return source_.text.size() - 1;  // the last line of the program
        }
        return token(t).offset;
    }

    void add(bool error, std::size_t offset, std::string line, std::string text) {
        found_.push_back({error, offset, std::move(line), std::move(text)});
    }
    void error_at(std::size_t t, std::string text) { add(true, offset_of(t), line_of(t), std::move(text)); }
    void warning_at(std::size_t t, std::string text) { add(false, offset_of(t), line_of(t), std::move(text)); }

    void syntax() {
        for (const SyntaxError& e : m_.syntax_errors) {
            // Where a statement broke off, the message names its last token.
            std::string text = e.place == e.token ? "syntax error at " + describe_token(token(e.token))
                                                  : "syntax error after " + describe_token(token(e.place));
            if (!e.hint.empty()) {
                text += ": " + e.hint;
            }
            add(true, offset_of(e.place), m_.line_names[e.line], text);
        }
        if (m_.stack_overflow != no_index) {
            error_at(m_.stack_overflow, "the program is too long or nested too deeply for the compiler's parser "
                                        "(about 9990 lines): the compiler stops here with \"parser stack overflow\"");
        }
        if (!watch_.fatal_message.empty()) {
            std::string line = m_.tokens.empty() ? "0" : line_of(m_.tokens.size() - 1);
            std::string text = watch_.fatal_message == "flex input buffer overflowed"
                                   ? "a name, number or run of blanks of 512 characters or more is too long for the "
                                     "compiler's scanner: it stops here with \"flex input buffer overflowed\""
                                   : "the compiler stops here with \"" + watch_.fatal_message + "\"";
            add(true, watch_.fatal_offset, line, text);
        }
    }

    // The label a line defines, as the compiler prints it.
    static std::string label_text(const std::string& digits) { return std::to_string(number_value(digits)); }

    void line_labels() {
        for (const LineLabel& label : m_.labels) {
            const std::string& digits = token(label.token).text;
            const std::string name = without_zeros(digits);
            const std::int16_t value = number_value(digits);
            auto [first, fresh] = first_label_.emplace(value, label.token);
            if (!fresh) {
                add(true, offset_of(label.token), name,
                    "line number " + name + " is used twice (first on physical line " +
                        std::to_string(source_.physical_line(offset_of(first->second))) +
                        "): the assembler rejects the second label .L" + std::to_string(value));
            }
            if (above(digits, 32767)) {
                add(true, offset_of(label.token), name,
                    "line number " + name + " is above 32767: its label is printed as .L" + std::to_string(value) +
                        (value < 0 ? ", which the assembler rejects" : ", from the number modulo 65536") +
                        "; use a number up to 32767");
            }
        }
    }

    // The first line whose label a jump to `digits` reaches: by value for GOTO
    // and GOSUB, by the text as written for THEN.
    std::size_t target_by_value(const std::string& digits) const {
        auto found = first_label_.find(number_value(digits));
        return found == first_label_.end() ? no_index : found->second;
    }
    std::size_t target_by_text(const std::string& digits) const {
        std::size_t line = target_by_value(digits);
        return line != no_index && label_text(token(line).text) == digits ? line : no_index;
    }

    void statement(std::size_t index) {
        const Statement& s = m_.statements[index];
        if (s.damaged) {
            return;
        }
        switch (s.rule) {
        case goto_line:
        case gosub_line: {
            const std::string& digits = token(s.end - 1).text;
            const std::string word = keyword_word(token(s.first).code);
            std::size_t target = target_by_value(digits);
            if (target == no_index) {
                error_at(s.first, word + " " + digits + ": there is no line " + without_zeros(digits));
            } else if (s.rule == goto_line) {
                leaving_loops(s, word + " " + digits, target);
            } else {
                gosubs_.emplace(number_value(digits), s.first);
            }
            break;
        }
        case if_jump: {
            const std::string& digits = token(s.end - 1).text;
            std::size_t target = target_by_text(digits);
            if (target != no_index) {
                leaving_loops(s, "THEN " + digits, target);
                break;
            }
            std::size_t by_value = target_by_value(digits);
            if (by_value == no_index) {
                error_at(s.end - 1, "THEN " + digits + ": there is no line " + without_zeros(digits));
                break;
            }
            const std::string printed = label_text(token(by_value).text);
            std::string text = "THEN " + digits + " jumps to the label .L" + digits + ", but line " +
                               without_zeros(token(by_value).text) + " is labelled .L" + printed;
            if (printed[0] != '-') {
                text += ": write THEN " + printed;
            }
            error_at(s.end - 1, text);
            break;
        }
        case next_loop: {
            const std::string& name = token(s.end - 1).text;
            if (s.partner == no_index) {
                error_at(s.first, "NEXT " + name + " without an open FOR loop: it jumps to a loop head that no FOR "
                                  "defines");
                break;
            }
            const Statement& opening = m_.statements[s.partner];
            const std::string& loop_name = token(opening.first + 1).text;
            if (upper(loop_name) != upper(name)) {
                warning_at(s.first, "NEXT " + name + " closes the FOR " + loop_name + " loop of line " +
                                        line_of(opening.first) + ": " + name + " is stepped and tested against " +
                                        loop_name + "'s limit; write NEXT " + loop_name);
            }
            break;
        }
        case for_loop:
            if (s.partner == no_index) {
                warning_at(s.first, "FOR " + token(s.first + 1).text +
                                        " is never closed by a NEXT: its limit byte stays on the stack");
            }
            break;
        case end_statement:
            if (index + 1 < m_.statements.size()) {
                const std::size_t next = m_.statements[index + 1].first;
                std::string what = token(next).line == token(s.first).line
                                       ? std::string("the statement after it runs next")
                                       : "line " + line_of(next) + " runs next";
                warning_at(s.first, "END does not stop the program: " + what +
                                        "; to stop, use a line that jumps to itself (" + line_of(s.first) +
                                        " GOTO " + line_of(s.first) + ")");
            }
            break;
        case assign_register: {
            const std::string& name = token(s.first).text;
            if (const char* use = register_use(upper(name))) {
                warning_at(s.first, "assigning " + name + ": " + use);
            }
            break;
        }
        case mem_write:
            if (s.mem_high != no_index && s.mem_low != no_index && byte_value(token(s.mem_high).text) == 255 &&
                byte_value(token(s.mem_low).text) == 255) {
                warning_at(s.first, "MEM[255:255] is the port through which the simulator runtime stops the "
                                    "simulation: under quillet-run this write ends the run");
            }
            break;
        default: break;
        }
    }

    void leaving_loops(const Statement& jump, const std::string& what, std::size_t target) {
        const std::size_t at = token(jump.first).offset;
        const std::size_t to = token(target).offset;
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < m_.statements.size(); ++i) {
            const Statement& loop = m_.statements[i];
            if (loop.rule != for_loop) {
                continue;
            }
            const std::size_t start = token(loop.first).offset;
            const std::size_t end = loop.partner == no_index ? static_cast<std::size_t>(-1)
                                                             : token(m_.statements[loop.partner].first).offset;
            const bool open_here = start < at && at < end;
            const bool target_inside = start < to && to < end;
            if (open_here && !target_inside) {
                left.push_back(i);
            }
        }
        if (left.empty()) {
            return;
        }
        const Statement& innermost = m_.statements[left.back()];
        std::string loop = "the FOR " + token(innermost.first + 1).text + " loop of line " + line_of(innermost.first);
        std::string text = left.size() == 1 ? what + " leaves " + loop + ": its limit byte stays on the stack"
                                            : what + " leaves " + std::to_string(left.size()) +
                                                  " open FOR loops (the innermost is " + loop +
                                                  "): their limit bytes stay on the stack";
        warning_at(jump.first, text + ", and each such jump leaves more, until the stack overflows; leave a loop "
                                      "through its NEXT");
    }

    void gosub_targets() {
        for (const auto& [value, call] : gosubs_) {
            const std::size_t target = first_label_.at(value);
            const std::size_t at = token(target).offset;
            // The statement that stands last before the target line.
            auto after = std::partition_point(m_.statements.begin(), m_.statements.end(),
                                              [&](const Statement& s) { return token(s.first).offset < at; });
            if (after == m_.statements.begin()) {
                continue;
            }
            const Statement& before = *(after - 1);
            if (before.damaged || ends_flow(before)) {
                continue;
            }
            std::string text = "line " + without_zeros(token(target).text) + " is called by GOSUB (line " + line_of(call) + ") but is also reached from the line " +
                               "before it";
            if (before.rule == end_statement) {
                text += " (END does not stop the program)";
            }
            text += ": its RETURN then finds no GOSUB to return to; end the code before it with a GOTO";
            add(false, offset_of(target), without_zeros(token(target).text), text);
        }
    }

    void variables() {
        std::set<std::string> given;
        for (const Use& a : m_.assignments) {
            given.insert(upper(token(a.token).text));
        }
        // A name written in an ASM line may be set there.
        for (const Statement& s : m_.statements) {
            std::string word;
            for (char c : s.raw_text + " ") {
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                    word += c;
                } else if (!word.empty()) {
                    given.insert(upper(word));
                    word.clear();
                }
            }
        }
        std::set<std::string> reported;
        for (const Use& r : m_.reads) {
            const std::string name = upper(token(r.token).text);
            if (r.damaged || m_.line_has_error[token(r.token).line] || given.count(name) != 0 ||
                !reported.insert(name).second) {
                continue;
            }
            warning_at(r.token, token(r.token).text + " is read but never given a value (by an assignment, READ or "
                                                      "FOR): external memory does not start at zero");
        }

        std::map<std::string, std::string> taken;  // upper-case label -> where it comes from
        for (const auto& library : libraries_) {
            for (const LibraryLabel& label : library.labels) {
                taken.emplace(upper(label.name), "the label " + label.name + " in the library " + library.path);
            }
        }
        for (const char* label : runtime_labels) {
            taken[upper(label)] = std::string("the runtime library's label ") + label;
        }
        taken["START"] = "the program's entry label start";
        std::set<std::string> seen;
        for (std::size_t t = 0; t < m_.tokens.size(); ++t) {
            if (token(t).code != VARIABLE) {
                continue;
            }
            const std::string name = upper(token(t).text);
            if (!seen.insert(name).second) {
                continue;
            }
            auto clash = taken.find(name);
            if (clash != taken.end()) {
                error_at(t, "variable " + token(t).text + " has the name of " + clash->second +
                                ", and the assembler takes both for one name: rename the variable");
            }
        }
    }

    void routines() {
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
        std::set<std::string> seen;
        for (std::size_t t : m_.routine_calls) {
            std::string name = token(t).text.substr(0, token(t).text.size() - 1);
            if (!seen.insert(upper(name)).second || defined.count(upper(name)) != 0) {
                continue;
            }
            error_at(t, "routine " + name + " is defined neither by the runtime nor by a library given with -l");
        }
    }

    void constants() {
        for (const Constant& c : m_.constants) {
            const std::string& digits = token(c.token).text;
            if (c.damaged || m_.line_has_error[token(c.token).line] || !above(digits, 255)) {
                continue;
            }
            const std::string plain = without_zeros(digits);
            const std::string held = std::to_string(byte_value(digits));
            warning_at(c.token, c.address_byte ? "MEM address byte " + plain + " is above 255: the chip uses " + held +
                                                     " (" + plain + " modulo 256)"
                                               : "constant " + plain + " is above 255: the chip holds " + held +
                                                     " (" + plain + " modulo 256)");
        }
    }

    const SourceText& source_;
    const WatchResult& watch_;
    const ProgramModel& m_;
    const std::vector<Library>& libraries_;
    bool libraries_given_;
    std::map<std::int16_t, std::size_t> first_label_;  // label value -> its first line's NUMBER
    std::map<std::int16_t, std::size_t> gosubs_;       // GOSUB target value -> first GOSUB token
    std::vector<Finding> found_;
};

}  // namespace

std::vector<Finding> check_program(const SourceText& source, const WatchResult& watch,
                                   const std::vector<Library>& libraries, bool libraries_given) {
    return Checker(source, watch, libraries, libraries_given).run();
}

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
