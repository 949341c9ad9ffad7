/*
 * Runs the compiler's own parser over a program and tells ProgramChecks what it does; the
 * generated code is only measured, and the console messages go to temporary files. check_program
 * builds the parts and starts the parse, which calls ProgramWatcher back for tokens, shifts, pops,
 * reductions and errors. The watcher repeats the stack steps on shadow_, so that a reduction still
 * finds the tokens, constants and source places behind its symbols. This works only while shadow_
 * moves in step with the parser's stack. A fatal stop ends the parse early, but the findings
 * gathered so far are still returned.
 */
#include "parse_watch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include "code_generator.h"
#include "code_size.h"
#include "console.h"
#include "diagnostics.h"
#include "parse_tables.h"
#include "parser.h"
#include "scanner.h"
#include "source_lines.h"
#include "syntax_hints.h"
#include "variable_table.h"

namespace quillet::check {

namespace {

// One entry of the parser's stacks, mirrored: the grammar symbol, the
// tokens it spans (none for an empty rule) and its first token.
struct ShadowEntry {
    int symbol = -1;
    // Token numbers from first up to but not including end; both stay no_index for an entry that
    // spans no token.
    std::size_t first = no_index;
    std::size_t end = no_index;
    Token head;
    std::int16_t value = 0;  // as the parser's stack holds it
    // An expression that is a constant: its digits and its number among the
    // program's constants.
    std::string constant;
    // Tells a constant from any other expression: the id is no_index unless constant holds digits.
    std::size_t constant_id = no_index;
};

// The last tokens read: what the hints look back at.
class RecentTokens {
public:
    static constexpr std::size_t held = 24;
    Token& add() {
        // The slot is reused after 24 tokens and still holds the old token's fields, so the caller
        // must set every field except index.
        Token& t = ring_[count_ % held];
        t.index = count_++;
        return t;
    }
    // Needs at least one token read; stack_overflowed tests count() first for this reason.
    const Token& last() const { return ring_[(count_ - 1) % held]; }
    std::size_t count() const { return count_; }
    // The tokens before `index`, nearest first, as far as they are held.
    std::vector<const Token*> before(std::size_t index) const {
        std::vector<const Token*> tokens;
        // Token i - 1 is still held when it is among the last 24. With 30 tokens read and index
        // 29, the walk goes from token 28 down to token 6, as 30 - 6 is 24, and stops before 5.
        for (std::size_t i = index; i > 0 && count_ - (i - 1) <= held; --i) {
            tokens.push_back(&ring_[(i - 1) % held]);
        }
        return tokens;
    }

private:
    std::array<Token, held> ring_;
    std::size_t count_ = 0;
};

// The token runs at which syntax errors were detected, reported or not.
class ErrorRuns {
public:
    void add(std::size_t token) {
        // Token numbers arrive in rising order, so only the last run can grow. Errors at 5, 6, 6
        // and 9 leave the runs 5-5 extended to 5-6, and 9-9. The runs stay sorted and apart, as
        // the binary search in any_within requires.
        if (!runs_.empty() && runs_.back().second + 1 >= token) {
            runs_.back().second = std::max(runs_.back().second, token);
        } else {
            runs_.push_back({token, token});
        }
    }
    bool any_within(std::size_t first, std::size_t end) const {
        // Finds the first run that ends at or after first, then asks whether it begins before end,
        // which is not part of the range. With the runs 5-6 and 9-9, the range 6 to 8 meets the
        // first run, while 7 to 9 finds 9-9 and is rejected.
        auto run = std::lower_bound(runs_.begin(), runs_.end(), first,
                                    [](const std::pair<std::size_t, std::size_t>& r, std::size_t t) { return r.second < t; });
        return run != runs_.end() && run->first < end;
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> runs_;
};

// Mirrors the parser's stack from its callbacks and turns reductions into calls on the checks. The
// objects it refers to are not owned and must outlive it.
class ProgramWatcher final : public ParseObserver {
public:
    ProgramWatcher(Scanner& scanner, SourceLines& lines, ProgramChecks& checks, TextWriter& code,
                   CodeSize& code_size)
        : scanner_(scanner), lines_(lines), checks_(checks), code_(code), code_size_(code_size) {
        // Between statements the stacks hold only these: the header marker,
        // finished lines, and once a bad token has followed a finished line,
        // the list of lines and the program reduced before it.
        between_statements_ = {left_side(rules::named("header_mark")), left_side(rules::named("program")),
                               left_side(rules::named("no_more_lines")), left_side(rules::named("numbered_line"))};
        label_mark_ = left_side(rules::label_mark);
        // This entry is never part of a right-hand side; it gives rule_reduced an entry to look at
        // below an empty rule even when nothing else is on the stack.
        shadow_.push_back({});  // the start state
    }

    std::int64_t token_offset() const { return std::clamp<std::int64_t>(scanner_.token_offset(), 0, lines_.size()); }
    std::int64_t unread_offset() const {
        return std::clamp<std::int64_t>(scanner_.unread_offset(), 0, lines_.size());
    }
    std::size_t current_line() const { return current_line_; }

    // Counts the code written so far for the line that ends here.
    void line_code_done() {
        // The writer must pass on what it still holds before the size is asked for, or the count
        // would lag behind the lines.
        code_.flush();
        if (code_size_.known() && !checks_.code_so_far(code_size_.at_least())) {
            code_size_.stop();
        }
    }

    void token_read(TokenCode code) override {
        // A capture begun at TITLE or ASM lasts only until the next token, so the rule that takes
        // its text has to be reduced before another token is read.
        lines_.cancel_capture();
        Token& token = recent_.add();
        token.code = code;
        token.offset = token_offset();
        token.text.clear();
        if (code != END_OF_INPUT) {
            token.text.assign(scanner_.token_chars());
        } else if (token.offset > 0) {
            // In a source of 20 characters the end token gets offset 19. An empty source keeps
            // offset 0, because the condition above leaves it alone and so avoids -1.
            token.offset = lines_.size() - 1;  // a finding at the end names the last line
        }
        token.physical_line = lines_.physical_line(token.offset);
        // The line counted at the moment of reading: the NUMBER that opens a line still carries
        // the index of the line before, since line_label moves current_line_ on only afterwards.
        token.line = current_line_;
        if (code == TITLE || code == ASM) {
            lines_.begin_capture(unread_offset());
        }
        checks_.token_read(token);
    }

    void token_shifted() override {
        const Token& token = recent_.last();
        ShadowEntry entry;
        entry.symbol = terminal_of(token.code);
        entry.first = token.index;
        entry.end = token.index + 1;
        entry.head = token;
        entry.value = scanner_.token_value;  // the last NUMBER's, for any token
        shadow_.push_back(std::move(entry));
    }

    void entry_popped() override { shadow_.pop_back(); }

    void syntax_error(bool reported) override {
        const Token& token = recent_.last();
        // Recorded even when the parser keeps the error to itself, because rule_reduced marks
        // every rule that spans this token as damaged.
        errors_.add(token.index);
        checks_.error_seen(current_line_);
        if (reported) {
            HintContext context = context_of(token);
            const Token& place = error_place(context);
            // Compares addresses, not contents: error_place may return the offending token itself
            // or an earlier one, and the wording turns from "at" to "after" accordingly.
            std::string text = &place == context.error ? "syntax error at " + describe_token(token)
                                                       : "syntax error after " + describe_token(place);
            if (std::string hint = syntax_hint(context); !hint.empty()) {
                text += ": " + hint;
            }
            Token at = place;
            at.line = current_line_;  // the compiler names the line it counts now
            checks_.syntax_error(at, text);
        }
    }

    void stack_overflowed() override {
        // Only the first overflow is passed on; an overflow before any token was read gets an
        // empty Token as its place.
        if (!overflowed_) {
            overflowed_ = true;
            checks_.stack_overflow(recent_.count() == 0 ? Token{} : recent_.last());
        }
    }

    void rule_reduced(int rule, std::size_t length, bool recovering) override {
        // The top `length` entries are the rule's right-hand side. For an empty rule rhs equals
        // end(), and rhs - 1 is the entry the marker stands on.
        const auto rhs = shadow_.end() - static_cast<std::ptrdiff_t>(length);
        ShadowEntry result;
        result.symbol = left_side(rule);
        // The parser's default value, that of the first symbol. A handler may replace it, so it
        // has to be set before the handler runs.
        result.value = length != 0 ? rhs[0].value : 0;
        ShadowEntry* head = nullptr;
        // The result spans from the first entry that has tokens to the last one; empty entries in
        // between add nothing. If no entry has tokens, head stays null and no statement is
        // reported.
        for (auto e = rhs; e != shadow_.end(); ++e) {
            if (e->first != no_index) {
                if (result.first == no_index) {
                    result.first = e->first;
                    head = &*e;
                }
                result.end = e->end;
            }
        }
        // An empty rule has no tokens to compare with the error runs, so it counts as damaged only
        // during recovery.
        const bool damaged = recovering || (result.first != no_index && errors_.any_within(result.first, result.end));
        if (Handler handler = handler_of_rule()[static_cast<std::size_t>(rule)]) {
            // Reduced refers into shadow_, so handlers must neither add nor remove entries, and
            // the erase and push below have to wait until handler and statement are done.
            Reduced r{rule, rhs, *(rhs - 1), result, damaged, recovering};
            (this->*handler)(r);
        }
        if (rules::is_statement(rule) && head != nullptr) {
            statement(rule, rhs, *head, damaged);
        }
        if (head != nullptr) {
            // Moves the token out of an entry that is about to be erased; statement above still
            // needed it.
            result.head = std::move(head->head);
        }
        shadow_.erase(rhs, shadow_.end());
        shadow_.push_back(std::move(result));
    }

private:
    using Entries = std::vector<ShadowEntry>::iterator;

    // Symbols as the mirror numbers them: terminals first, then nonterminals.
    static int left_side(int rule) {
        return static_cast<int>(parse_tables.terminal_count) + parse_tables.rule_lhs[rule];
    }

    // What one reduction hands its rule's handler.
    struct Reduced {
        int rule;
        Entries rhs;
        // The entry just below an empty rule's place: for the markers it is
        // the token they take their text from.
        const ShadowEntry& before;
        ShadowEntry& result;
        bool damaged;
        bool recovering;
        // The test of first comes before the code: an entry without tokens holds a default Token
        // whose code says nothing.
        bool before_is(TokenCode code) const { return before.first != no_index && before.head.code == code; }
    };

    // The compiler labels the line with the value below the marker and names
    // every later message after it, also when recovery reduces the marker
    // again.
    void line_label(Reduced& r) {
        // Has to come before begin_line, so that the code written up to here is counted for the
        // lines already begun and not for the new one.
        line_code_done();
        // During recovery the marker can stand on an entry without tokens; the token read last
        // then gives the place, while the label value still comes from that entry.
        current_line_ = checks_.begin_line(r.before.first != no_index ? r.before.head : recent_.last(),
                                           r.before.value, r.recovering);
    }
    // These values matter only because line_label may find any entry below its marker in recovery
    // and takes its value as the label.
    void relop_value(Reduced& r) {
        r.result.value = static_cast<std::int16_t>(r.rule == rules::greater ? Relop::greater
                                                   : r.rule == rules::less  ? Relop::less
                                                                            : Relop::equal);
    }
    void argument_value(Reduced& r) { r.result.value = r.rule == rules::argument ? 1 : 0; }
    void target_assigned(Reduced& r) {
        if (r.before_is(VARIABLE)) {
            checks_.assigned(r.before.head);
        }
    }
    void title_text(Reduced& r) {
        // The capture is ended whatever entry lies below, and only then is it decided whether the
        // text belongs to a TITLE.
        const std::string text = lines_.end_capture(unread_offset());
        if (r.before_is(TITLE) && text.find('\0') != std::string::npos) {
            checks_.zero_in_title(r.before.head);
        }
    }
    void routine_called(Reduced& r) {
        if (r.before_is(ROUTINE)) {
            checks_.routine_call(r.before.head);
        }
    }
    void variable_read(Reduced& r) { checks_.variable_read(r.rhs[0].head, r.damaged); }
    void constant_value(Reduced& r) {
        r.result.constant = r.rhs[0].head.text;
        r.result.constant_id = checks_.constant(r.rhs[0].head, r.damaged);
    }
    void parenthesised_constant(Reduced& r) {
        // Passes on the inner expression's state, constant or not, so (0) is as much a constant as
        // 0. Sums and other operations set no id: a division by (0) is found, one by (1-1) is not.
        r.result.constant = r.rhs[1].constant;
        r.result.constant_id = r.rhs[1].constant_id;
    }
    void address_bytes(Reduced& r) {
        // The id is no_index for a byte that is not a constant, and is handed on as it is.
        checks_.address_byte(r.rhs[1].constant_id);
        checks_.address_byte(r.rhs[3].constant_id);
    }
    void division(Reduced& r) {
        // The id is tested first, since an expression that is not a constant has empty digits,
        // which number_is_zero would take for zero.
        if (r.rhs[2].constant_id != no_index && number_is_zero(r.rhs[2].constant)) {
            checks_.division_by_zero(r.rhs[1].head, r.damaged);
        }
    }

    using Handler = void (ProgramWatcher::*)(Reduced&);
    struct RuleHandler {
        int rule;
        Handler handler;
    };
    // A rule that is not listed gets just the default value and the token span. The handlers index
    // the right-hand side by position, so a change to a grammar rule must be followed here and in
    // statement.
    static constexpr RuleHandler rule_handlers[] = {
        {rules::label_mark, &ProgramWatcher::line_label},
        {rules::greater, &ProgramWatcher::relop_value},
        {rules::less, &ProgramWatcher::relop_value},
        {rules::equal, &ProgramWatcher::relop_value},
        {rules::argument, &ProgramWatcher::argument_value},
        {rules::no_argument, &ProgramWatcher::argument_value},
        {rules::variable_target_mark, &ProgramWatcher::target_assigned},
        {rules::loop_variable_mark, &ProgramWatcher::target_assigned},
        {rules::first_read_mark, &ProgramWatcher::target_assigned},
        {rules::next_read_mark, &ProgramWatcher::target_assigned},
        {rules::title_mark, &ProgramWatcher::title_text},
        {rules::call_statement_mark, &ProgramWatcher::routine_called},
        {rules::call_value_mark, &ProgramWatcher::routine_called},
        {rules::variable_value, &ProgramWatcher::variable_read},
        {rules::constant_value, &ProgramWatcher::constant_value},
        {rules::parentheses, &ProgramWatcher::parenthesised_constant},
        {rules::mem_read, &ProgramWatcher::address_bytes},
        {rules::mem_write, &ProgramWatcher::address_bytes},
        {rules::divide, &ProgramWatcher::division},
        {rules::modulo, &ProgramWatcher::division},
    };
    // The handlers by rule number, for a reduction to find its own at once.
    static const std::array<Handler, grammar_rule_count + 1>& handler_of_rule() {
        // Built once, at the first reduction. Entries not filled in are null, which rule_reduced
        // tests, and the extra element lets rule numbers serve as indexes directly.
        static const auto table = [] {
            std::array<Handler, grammar_rule_count + 1> by_rule{};
            for (const RuleHandler& h : rule_handlers) {
                by_rule[static_cast<std::size_t>(h.rule)] = h.handler;
            }
            return by_rule;
        }();
        return table;
    }

    static bool number_is_zero(const std::string& digits) {
        std::uint16_t value = 0;
        for (char c : digits) {
            // Wraps at 16 bits on purpose of the arithmetic type: for 65536 the last step is 6553
            // * 10 + 6, which becomes 0, so that divisor counts as zero, while 65537 gives 1.
            value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
        }
        return value == 0;
    }

    void statement(int rule, Entries rhs, const ShadowEntry& head, bool damaged) {
        StatementSeen s;
        s.rule = rule;
        s.first = head.head;
        s.damaged = damaged;
        if (rule == rules::goto_line || rule == rules::gosub_line || rule == rules::for_loop ||
            rule == rules::next_loop) {
            s.operand = rhs[1].head;
        } else if (rule == rules::if_jump) {
            // Positions count every symbol of the rule from 0, so the line number after THEN is
            // the eighth.
            s.operand = rhs[7].head;
        } else if (rule == rules::asm_line) {
            s.raw_text = lines_.end_capture(unread_offset());
        } else if (rule == rules::mem_write) {
            if (rhs[1].constant_id != no_index) {
                // Points into the stack entry, which rule_reduced erases soon after; the pointers
                // hold only during the call to checks_.statement.
                s.mem_high = &rhs[1].constant;
            }
            if (rhs[3].constant_id != no_index) {
                s.mem_low = &rhs[3].constant;
            }
        }
        checks_.statement(s);
    }

    // The statement that the stacks show in progress at a syntax error.
    HintContext context_of(const Token& error) const {
        // Starts above the start state and passes over everything already finished. If nothing is
        // left, the error stands at the start of a line and context.first is not set.
        std::size_t i = 1;
        while (i < shadow_.size() && std::find(between_statements_.begin(), between_statements_.end(),
                                               shadow_[i].symbol) != between_statements_.end()) {
            ++i;
        }
        HintContext context;
        context.error = &error;
        context.before = recent_.before(error.index);
        context.at_line_start = i == shadow_.size();
        if (!context.at_line_start) {
            const int first_symbol = shadow_[i].symbol;
            // Steps over the line number or colon, then over markers and empty entries, to the
            // statement's first token. With NUMBER, label mark and GOTO on the stack, first
            // becomes GOTO; with only NUMBER and the mark, it is the offending token.
            if (first_symbol == terminal_of(NUMBER) || first_symbol == terminal_of(':')) {
                ++i;
            }
            while (i < shadow_.size() && (shadow_[i].symbol == label_mark_ || shadow_[i].first == no_index)) {
                ++i;
            }
            // The context points into shadow_ and recent_, so it must be used up before the next
            // callback changes them.
            context.first = i < shadow_.size() ? &shadow_[i].head : &error;
        }
        return context;
    }

    Scanner& scanner_;
    SourceLines& lines_;
    ProgramChecks& checks_;
    TextWriter& code_;
    CodeSize& code_size_;
    std::array<int, 4> between_statements_{};
    int label_mark_ = 0;
    std::vector<ShadowEntry> shadow_;
    RecentTokens recent_;
    ErrorRuns errors_;
    std::size_t current_line_ = 0;
    bool overflowed_ = false;
};

// A stream for the compiler's own console, whose messages the checker does
// not pass on; its end is read back for the message of a fatal condition.
struct ScratchStream {
    ScratchStream() : file(std::tmpfile()) {}
    ~ScratchStream() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    // The stream is closed by its one owner; a copy would close it a second time.
    ScratchStream(const ScratchStream&) = delete;
    ScratchStream& operator=(const ScratchStream&) = delete;

    std::string last_line() const {
        char tail[128] = {};
        // Output must be flushed before the same stream is read.
        std::fflush(file);
        // The seek fails when the file is shorter than 127 bytes, and reading then starts at its
        // beginning. Of a longer last line only the end is returned.
        if (std::fseek(file, -static_cast<long>(sizeof tail - 1), SEEK_END) != 0) {
            std::rewind(file);
        }
        const std::size_t got = std::fread(tail, 1, sizeof tail - 1, file);
        std::string text(tail, got);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // Without a newline find_last_of gives npos, and npos + 1 is 0, so the whole text is kept;
        // "a\nb\n" gives "b".
        return text.substr(text.find_last_of('\n') + 1);
    }
    std::FILE* file;
};

// What the scanner says when a token does not fit its buffer.
std::string too_long_message(const Scanner& scanner) {
    const std::string_view pending = scanner.token_chars();
    // The first character of the pending token decides the wording; an empty token is described as
    // a run of blanks.
    const char c = pending.empty() ? ' ' : pending[0];
    const char* what = (c >= '0' && c <= '9') ? "a number"
                       : (c == ' ' || c == '\t' || c == '\n') ? "a run of blanks, tabs and empty lines"
                                                               : "a name";
    return std::string(what) + " of more than 511 characters here is too long for the compiler's scanner: it holds up to 511 characters of a name, number or run of blanks wherever it "
           "stands (up to 1022 where it happens to start early in a block of its reads), and stops here with "
           "\"flex input buffer overflowed\"; shorten it to 511 characters or fewer";
}

}  // namespace

std::vector<Finding> check_program(TextReader& source, const std::vector<Library>& libraries,
                                   bool libraries_given) {
    ScratchStream out;
    ScratchStream err;
    // A temporary file may fail to open; nothing below tests the streams again, and last_line
    // needs an open one.
    if (out.file == nullptr || err.file == nullptr) {
        throw std::bad_alloc();
    }
    const Console console(out.file, err.file);
    // The code is not kept: only its size is counted.
    CodeSize code_size;
    std::unique_ptr<TextWriter> code_stream(TextWriter::discarding(&code_size));
    VariableTable variables;
    Scanner scanner(source, variables, console);
    SourceLines lines;
    // Must be set before the parse starts, because the watcher looks up the places of tokens in
    // lines as they are read.
    scanner.listener = &lines;
    CodeGenerator generator(*code_stream, "CHECK", 0);
    LineReporter reporter(console);
    ProgramChecks checks(libraries, libraries_given);
    ProgramWatcher watcher(scanner, lines, checks, *code_stream, code_size);
    ParserContext context{&scanner, &generator, &reporter, &watcher};
    try {
        parse_program(context);
    } catch (const FatalError&) {
        // The reason is taken from the last line the compiler wrote to its error console, which is
        // why err has to outlive the parse.
        const std::string message = err.last_line();
        const std::int64_t offset = watcher.token_offset();
        const int physical_line = lines.physical_line(offset);
        if (message == "flex input buffer overflowed") {
            checks.fatal(Kind::token_too_long, offset, physical_line, watcher.current_line(), too_long_message(scanner));
        } else {
            checks.fatal(Kind::compiler_stop, offset, physical_line, watcher.current_line(),
                         "the compiler stops here with \"" + message + "\"");
        }
    }
    // line_label counts the code only when a further label comes, so the last line is counted
    // here, after a fatal stop as well, and before finish gathers the findings.
    watcher.line_code_done();
    return checks.finish();
}

}  // namespace quillet::check
