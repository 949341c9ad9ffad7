#include "parse_watch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <set>

#include "code_generator.h"
#include "console.h"
#include "diagnostics.h"
#include "parse_tables.h"
#include "parser.h"
#include "scanner.h"
#include "syntax_hints.h"
#include "text_file.h"
#include "variable_table.h"

namespace quillet::check {

namespace {

// One entry of the parser's stacks, mirrored: the grammar symbol and the
// tokens it spans (none for an empty rule).
struct ShadowEntry {
    int symbol = -1;
    std::size_t first = no_index;
    std::size_t end = no_index;
    std::size_t constant = no_index;  // an expression that is a constant: its NUMBER
};

std::string line_name(const std::string& digits) {
    std::size_t nonzero = digits.find_first_not_of('0');
    return nonzero == std::string::npos ? "0" : digits.substr(nonzero);
}

class ProgramWatcher final : public ParseObserver {
public:
    ProgramWatcher(const SourceText& source, Scanner& scanner, ProgramModel& model)
        : source_(source), scanner_(scanner), model_(model) {
        // Between statements the stacks hold only these: the header marker,
        // finished lines, and once a bad token has followed a finished line,
        // the list of lines and the program reduced before it.
        between_statements_ = {left_side(1), left_side(2), left_side(3), left_side(6)};
        label_mark_ = left_side(5);
        shadow_.push_back({});  // the start state
        model_.line_has_error.push_back(false);
    }

    // Where the next character the scanner has not consumed stands.
    std::size_t scanner_offset() const {
        return clamp(scanner_.characters_read - (scanner_.fill_end - scanner_.scan_position));
    }
    std::size_t token_offset() const {
        return clamp(scanner_.characters_read - (scanner_.fill_end - scanner_.token_start + 1));
    }

    void token_read(TokenCode code) override {
        Token token;
        token.code = code;
        token.offset = token_offset();
        if (code != END_OF_INPUT) {
            auto length = static_cast<std::size_t>(scanner_.scan_position - scanner_.token_start + 1);
            token.text.assign(scanner_.input_buffer + scanner_.token_start, length);
        }
        token.line = current_line_;
        model_.tokens.push_back(std::move(token));
    }

    void token_shifted() override {
        std::size_t t = model_.tokens.size() - 1;
        shadow_.push_back({terminal_of(model_.tokens[t].code), t, t + 1});
    }

    void entry_popped() override { shadow_.pop_back(); }

    void syntax_error(bool reported) override {
        std::size_t t = model_.tokens.size() - 1;
        model_.error_tokens.push_back(t);
        model_.line_has_error[current_line_] = true;
        if (reported) {
            HintContext context = context_of(t);
            model_.syntax_errors.push_back(
                {t, error_place(model_, source_, context), current_line_, syntax_hint(model_, source_, context)});
        }
    }

    void stack_overflowed() override {
        if (model_.stack_overflow == no_index) {
            model_.stack_overflow = model_.tokens.empty() ? 0 : model_.tokens.size() - 1;
        }
    }

    void rule_reduced(int rule, std::size_t length, bool recovering) override {
        const auto rhs = shadow_.end() - static_cast<std::ptrdiff_t>(length);
        ShadowEntry result;
        result.symbol = left_side(rule);
        for (auto e = rhs; e != shadow_.end(); ++e) {
            if (e->first != no_index) {
                if (result.first == no_index) {
                    result.first = e->first;
                }
                result.end = e->end;
            }
        }
        // The symbol just below an empty rule's place: for the markers it is
        // the token they take their text from.
        const ShadowEntry& before = *(rhs - 1);
        auto rhs_token = [&](std::size_t i) { return rhs[static_cast<std::ptrdiff_t>(i)].first; };
        switch (rule) {
        case 5: label(before.first, recovering); break;
        case 8:
        case 12:
        case 20:
        case 54: assigned(before.first, recovering); break;
        case 24: title_text(before.first); break;
        case 29:
        case 37:
            if (before.first != no_index && model_.tokens[before.first].code == ROUTINE) {
                model_.routine_calls.push_back(before.first);
            }
            break;
        case 32: model_.reads.push_back({rhs_token(0), is_damaged(result, recovering)}); break;
        case 34:
            result.constant = model_.constants.size();
            model_.constants.push_back({rhs_token(0), false, is_damaged(result, recovering)});
            break;
        case 35: result.constant = rhs[1].constant; break;
        case 36:
            mark_address(rhs[1]);
            mark_address(rhs[3]);
            break;
        default: break;
        }
        if (is_statement_rule(rule)) {
            statement(rule, result, rhs, recovering);
        }
        shadow_.erase(rhs, shadow_.end());
        shadow_.push_back(result);
    }

private:
    // Symbols as the mirror numbers them: terminals first, then nonterminals.
    static int left_side(int rule) {
        return static_cast<int>(parse_tables.terminal_count) + parse_tables.rule_lhs[rule];
    }

    std::size_t clamp(std::int64_t offset) const {
        if (offset < 0) {
            return 0;
        }
        return std::min(static_cast<std::size_t>(offset), source_.text.size());
    }

    static bool is_statement_rule(int rule) {
        switch (rule) {
        case 9: case 11: case 14: case 15: case 16: case 17: case 18: case 19:
        case 21: case 23: case 25: case 26: case 27: case 28: case 30: case 31: return true;
        default: return false;
        }
    }

    bool is_damaged(const ShadowEntry& span, bool recovering) const {
        if (recovering) {
            return true;
        }
        if (span.first == no_index) {
            return false;
        }
        auto e = std::lower_bound(model_.error_tokens.begin(), model_.error_tokens.end(), span.first);
        return e != model_.error_tokens.end() && *e < span.end;
    }

    void label(std::size_t number, bool recovering) {
        if (number == no_index) {
            return;
        }
        // The compiler names every later message after this number, also when
        // recovery reduces the marker again.
        model_.line_names.push_back(line_name(model_.tokens[number].text));
        model_.line_has_error.push_back(false);
        current_line_ = model_.line_names.size() - 1;
        if (!recovering) {
            model_.labels.push_back({number});
        }
    }

    void assigned(std::size_t token, bool recovering) {
        if (token != no_index && model_.tokens[token].code == VARIABLE) {
            model_.assignments.push_back({token, recovering});
        }
    }

    void title_text(std::size_t title) {
        if (title == no_index) {
            return;
        }
        std::size_t from = model_.tokens[title].offset + model_.tokens[title].text.size();
        std::size_t to = scanner_offset();
        if (from < to && source_.text.find('\0', from) < to) {
            model_.zero_in_title.push_back(title);
        }
    }

    void mark_address(const ShadowEntry& byte) {
        if (byte.constant != no_index) {
            model_.constants[byte.constant].address_byte = true;
        }
    }

    void statement(int rule, const ShadowEntry& span, std::vector<ShadowEntry>::iterator rhs, bool recovering) {
        if (span.first == no_index) {
            return;
        }
        Statement s;
        s.rule = rule;
        s.first = span.first;
        s.end = span.end;
        s.damaged = is_damaged(span, recovering);
        if (rule == asm_line) {
            std::size_t from = model_.tokens[s.first].offset + model_.tokens[s.first].text.size();
            std::size_t to = scanner_offset();
            if (from < to) {
                s.raw_text = source_.text.substr(from, to - from);
            }
        }
        if (rule == mem_write) {
            if (rhs[1].constant != no_index) {
                s.mem_high = model_.constants[rhs[1].constant].token;
            }
            if (rhs[3].constant != no_index) {
                s.mem_low = model_.constants[rhs[3].constant].token;
            }
            mark_address(rhs[1]);
            mark_address(rhs[3]);
        }
        // Loops pair as the compiler's counters pair them: each NEXT closes
        // the innermost open FOR, whatever its variable.
        std::size_t index = model_.statements.size();
        if (rule == for_loop) {
            open_loops_.push_back(index);
        } else if (rule == next_loop && !open_loops_.empty()) {
            s.partner = open_loops_.back();
            model_.statements[open_loops_.back()].partner = index;
            open_loops_.pop_back();
        }
        model_.statements.push_back(std::move(s));
    }

    // The statement that the stacks show in progress at a syntax error.
    HintContext context_of(std::size_t error) const {
        std::size_t i = 1;
        while (i < shadow_.size() && between_statements_.count(shadow_[i].symbol) != 0) {
            ++i;
        }
        HintContext context;
        context.error = error;
        context.at_line_start = i == shadow_.size();
        if (!context.at_line_start) {
            const int first_symbol = shadow_[i].symbol;
            if (first_symbol == terminal_of(NUMBER) || first_symbol == terminal_of(':')) {
                ++i;
            }
            while (i < shadow_.size() && (shadow_[i].symbol == label_mark_ || shadow_[i].first == no_index)) {
                ++i;
            }
            context.statement_first = i < shadow_.size() ? shadow_[i].first : error;
        }
        return context;
    }

    const SourceText& source_;
    Scanner& scanner_;
    ProgramModel& model_;
    std::set<int> between_statements_;
    int label_mark_ = 0;
    std::vector<ShadowEntry> shadow_;
    std::vector<std::size_t> open_loops_;
    std::size_t current_line_ = 0;
};

// A stream for the compiler's own console, whose messages the checker does
// not pass on; read back for the message of a fatal condition.
struct ScratchStream {
    ScratchStream() : file(std::tmpfile()) {}
    ~ScratchStream() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    std::string contents() const {
        std::string text;
        if (file == nullptr) {
            return text;
        }
        std::fflush(file);
        std::rewind(file);
        char block[512];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) != 0;) {
            text.append(block, got);
        }
        return text;
    }
    std::FILE* file;
};

}  // namespace

WatchResult watch_parse(const SourceText& source) {
    WatchResult result;
    result.model.source_end = source.text.size();
    ScratchStream out;
    ScratchStream err;
    if (out.file == nullptr || err.file == nullptr) {
        throw std::bad_alloc();
    }
    const Console console(out.file, err.file);
    TextReader source_stream(source.text);
    TextWriter code_stream;
    VariableTable variables;
    Scanner scanner(source_stream, variables, console);
    CodeGenerator generator(code_stream, "CHECK", 0);
    LineReporter reporter(console);
    ProgramWatcher watcher(source, scanner, result.model);
    ParserContext context{&scanner, &generator, &reporter, &watcher};
    try {
        parse_program(context);
    } catch (const FatalError&) {
        // The console also holds the parse errors reported before it.
        const std::string messages = err.contents();
        for (const char* known : {"flex input buffer overflowed", "flex scanner push-back overflow"}) {
            if (messages.find(known) != std::string::npos) {
                result.fatal_message = known;
            }
        }
        if (result.fatal_message.empty()) {
            result.fatal_message = "the compiler stops here";
        }
        result.fatal_offset = watcher.token_offset();
    }
    return result;
}

}  // namespace quillet::check
