// The checks: told what the parser does as it goes, they keep what later
// findings need (names, lines, loops, jumps still to resolve) and hand back
// every finding with its place, in source order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_scan.h"
#include "program_model.h"

namespace quillet::check {

// A statement as its rule was reduced.
struct StatementSeen {
    int rule = 0;
    Token first;
    // Parsed around a syntax error: the compiler may have compiled it, but
    // not as written.
    bool damaged = false;
    // GOTO, GOSUB, THEN: the line number; FOR and NEXT: the variable.
    Token operand;
    std::string raw_text;  // the text of an ASM line
    // For a memory write: the address bytes, when they are constants.
    const std::string* mem_high = nullptr;
    const std::string* mem_low = nullptr;
};

struct ConstantSeen {
    Token token;
    bool damaged = false;
    bool address_byte = false;  // a high or low byte of MEM[...]
    std::size_t id = 0;         // among all constants, from 0
};

class ProgramChecks {
public:
    ProgramChecks(const std::vector<Library>& libraries, bool libraries_given);

    // The BASIC lines, as the compiler names them: index 0 before any label.
    std::size_t begin_line(const Token& at, std::int16_t value, bool recovering);
    const std::string& line_name(std::size_t line) const { return line_names_[line]; }

    void token_read(const Token& token);
    void syntax_error(const Token& place, const std::string& text);
    void error_seen(std::size_t line);
    void statement(const StatementSeen& s);
    void assigned(const Token& variable);
    void variable_read(const Token& variable, bool damaged);
    // A constant expression: returns its number for address_byte.
    std::size_t constant(const Token& number, bool damaged);
    void address_byte(std::size_t constant);
    void division_by_zero(const Token& operation, bool damaged);
    void routine_call(const Token& routine);
    void zero_in_title(const Token& title);
    void stack_overflow(const Token& at);
    void fatal(Kind kind, std::int64_t offset, int physical_line, std::size_t line, const std::string& text);
    // The code of the lines so far takes at least `bytes` from address 0;
    // false once the size is wanted no more.
    bool code_so_far(std::int64_t bytes);

    std::vector<Finding> finish();

private:
    struct Loop {
        Token keyword;
        Token variable;
        std::size_t parent = no_index;  // the loop open around it
        int depth = 0;
        bool closed = false;
        std::size_t errors_before = 0;  // a syntax error after it may have swallowed its NEXT
    };
    struct Jump {
        int rule = 0;
        Token keyword;
        Token target;
        std::size_t loop = no_index;  // the innermost loop open at the jump
    };
    // What stands before a line: whether the flow can fall into it.
    struct LineLabel {
        Token number;
        std::size_t loop = no_index;  // the innermost loop open at its label
        bool falls_in = false;
        bool after_end = false;
        bool recovering = false;  // written while the parser recovered from an error
    };

    void report(Kind kind, const Token& at, std::string text);
    void end_line();
    void line_number_used(const Token& number, std::int16_t value, bool written, const LineLabel* earlier);

    // One function per finding about a statement.
    void jump(const StatementSeen& s);
    void resolve(const Jump& j, const LineLabel& label);
    void missing_target(const Jump& j);
    void loops_left_or_entered(const Jump& j, const LineLabel& label);
    void loop_opened(const StatementSeen& s);
    void loop_closed(const StatementSeen& s);
    void return_inside_loop(const StatementSeen& s);
    void end_not_stopping(const StatementSeen& s);
    void end_followed(const StatementSeen& next);
    void register_assigned(const StatementSeen& s);
    void asm_names(const StatementSeen& s);

    // Checks at the end of the program.
    void subroutines_fallen_into();
    void unclosed_loops();
    void read_before_given();
    void undefined_routines();

    // Checks of a name when it is first met.
    void label_clash(const Token& variable);
    void letter_case_twin(const Token& variable);
    void token_length(const Token& token);

    std::string loop_name(std::size_t loop) const;

    const std::vector<Library>& libraries_;
    bool libraries_given_;
    std::vector<Finding> found_;

    std::vector<std::string> line_names_{"0"};
    std::vector<bool> line_has_error_{false};
    std::size_t current_line_ = 0;
    Token current_label_;  // the NUMBER of the current line, once there is one
    std::int16_t current_label_value_ = 0;
    bool code_memory_passed_ = false;
    bool any_error_ = false;
    std::size_t errors_ = 0;  // syntax errors detected so far

    std::map<std::int16_t, LineLabel> labels_;  // by value: the first line of each
    std::multimap<std::int16_t, Jump> pending_jumps_;  // to lines not yet seen
    std::map<std::int16_t, Token> gosubs_;        // target value -> the first GOSUB
    std::vector<Loop> loops_;
    std::size_t open_loop_ = no_index;

    // The statement reduced last, for the line that follows it.
    bool last_ends_flow_ = true;
    bool last_is_end_ = false;
    bool error_since_statement_ = false;
    bool end_pending_ = false;
    Token end_statement_;

    std::set<std::string> given_;                  // names that get a value somewhere
    std::map<std::string, Token> first_read_;      // name -> its first read in a line without errors
    std::map<std::string, Token> reads_in_line_;   // the same for the current line
    std::set<std::string> names_in_line_;
    std::map<std::string, std::string> spellings_;  // upper-case name -> first spelling
    std::set<std::string> spellings_reported_;
    std::map<std::string, std::string> taken_labels_;  // upper-case label -> where it comes from
    std::map<std::string, Token> routine_calls_;    // upper-case name -> first call

    std::vector<ConstantSeen> constants_in_line_;  // above 255, in the order seen
    std::set<std::string> constant_texts_in_line_;
    bool division_by_zero_in_line_ = false;
    std::set<std::string> long_tokens_reported_;
    std::size_t constants_seen_ = 0;
    std::vector<Finding> line_warnings_;  // dropped when the line has a syntax error
};

// Labels that the push/pop filter removes from a library's copy.
struct LibraryFinding {
    std::string path;
    int physical_line = 0;
    std::string text;
};
std::vector<LibraryFinding> check_libraries(const std::vector<Library>& libraries);

}  // namespace quillet::check
