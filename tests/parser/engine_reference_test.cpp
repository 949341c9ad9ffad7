// The engine against the automaton it runs: a plain walk of the table
// builder's own states (shift, goto, default reduction, the recovery by
// popping, the three-token silence, the end of input, the stack limit), fed
// the same tokens, must take the same steps in the same order as the engine
// tells its observer.  And the compiler's run, without an observer and with
// the scanner inline, must write what the observed run writes.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basic_grammar.h"
#include "lalr_tables.h"
#include "parse_harness.h"
#include "parse_tables.h"

namespace quillet::test {
namespace {

// One step as the observer hears it, written out so that a difference reads.
using Trace = std::vector<std::string>;

// `word` and a number, appended piece by piece (GCC 12 warns about a
// literal added to a temporary string).
std::string step_text(const char* word, long number) {
    std::string text = word;
    text += std::to_string(number);
    return text;
}

// A parse that runs away stops with this, rather than filling the memory.
struct RunawayParse {};

class RecordingObserver : public ParseObserver {
public:
    void token_read(TokenCode code) override {
        record(step_text("read ", code));
        codes.push_back(code);
    }
    void token_shifted() override { record("shift"); }
    void rule_reduced(int rule, std::size_t length, bool recovering) override {
        record(reduced(rule, length, recovering));
    }
    void entry_popped() override { record("pop"); }
    void syntax_error(bool reported) override { record(reported ? "error reported" : "error silent"); }
    void stack_overflowed() override { record("overflow"); }

    static std::string reduced(int rule, std::size_t length, bool recovering) {
        std::string text = step_text("reduce ", rule);
        text += step_text(" of ", static_cast<long>(length));
        text += recovering ? " recovering" : "";
        return text;
    }

    Trace trace;
    std::vector<TokenCode> codes;

private:
    // Far more steps than any source here takes.
    static constexpr std::size_t most_steps = 2'000'000;

    void record(std::string step) {
        if (trace.size() == most_steps) {
            throw RunawayParse{};
        }
        trace.push_back(std::move(step));
    }
};

struct ObservedParse {
    ParseOutcome outcome;
    Trace trace;
    std::vector<TokenCode> codes;
};

ObservedParse parse_observed(const std::string& source) {
    ObservedParse parse;
    RecordingObserver observer;
    parse.outcome = parse_source(source, &observer);
    parse.trace = std::move(observer.trace);
    parse.codes = std::move(observer.codes);
    return parse;
}

// The automaton walked as its definition reads, one state number per stack
// entry, over the tokens the engine was given.
struct ReferenceWalk {
    Trace trace;
    int result = -1;
    std::size_t codes_used = 0;
};

ReferenceWalk walk_automaton(const std::vector<TokenCode>& codes) {
    static const ParseTables tables = build_parse_tables(basic_grammar(), rules_reduced_before_next_token());
    const Grammar& grammar = basic_grammar();
    const std::vector<std::int8_t> terminal_of_code = terminals_of_codes();
    constexpr std::size_t limit = 10000;
    ReferenceWalk walk;
    std::vector<std::int16_t> stack{tables.start_state};
    bool has_lookahead = false;
    TokenCode lookahead = 0;
    int error_status = 0;
    // False when the push filled the stack.
    auto push = [&](std::int16_t state) {
        stack.push_back(state);
        if (stack.size() == limit) {
            walk.trace.push_back("overflow");
            return false;
        }
        return true;
    };
    auto reduce = [&](int rule) {
        const Grammar::Rule& r = grammar.rules[static_cast<std::size_t>(rule)];
        walk.trace.push_back(RecordingObserver::reduced(rule, r.rhs.size(), error_status > 0));
        stack.resize(stack.size() - r.rhs.size());
        const auto& below = tables.states[static_cast<std::size_t>(stack.back())];
        return push(below.go_to[static_cast<std::size_t>(r.lhs - grammar.terminal_count)]);
    };
    for (;;) {
        const ParseTables::State& state = tables.states[static_cast<std::size_t>(stack.back())];
        if (state.reduces_without_lookahead) {
            if (!reduce(state.reduction)) {
                walk.result = 1;
                return walk;
            }
            continue;
        }
        if (!has_lookahead) {
            if (walk.codes_used == codes.size()) {
                walk.trace.push_back("wants a token the engine did not read");
                return walk;
            }
            lookahead = codes[walk.codes_used++];
            walk.trace.push_back(step_text("read ", lookahead));
            has_lookahead = true;
        }
        const auto terminal = static_cast<std::size_t>(terminal_of_code[static_cast<std::size_t>(lookahead)]);
        const std::int16_t target = state.shift[terminal];
        if (target != ParseTables::none) {
            if (lookahead == END_OF_INPUT && stack.back() == tables.accept_state) {
                walk.result = 0;
                return walk;
            }
            has_lookahead = lookahead == END_OF_INPUT;
            if (error_status > 0) {
                --error_status;
            }
            walk.trace.push_back("shift");
            if (!push(target)) {
                walk.result = 1;
                return walk;
            }
            continue;
        }
        if (state.reduction != ParseTables::none) {
            if (!reduce(state.reduction)) {
                walk.result = 1;
                return walk;
            }
            continue;
        }
        walk.trace.push_back(error_status == 0 ? "error reported" : "error silent");
        if (error_status == 3) {
            if (lookahead == END_OF_INPUT) {
                walk.result = 1;
                return walk;
            }
            has_lookahead = false;
        }
        error_status = 3;
        for (;;) {
            const std::int16_t rule = tables.states[static_cast<std::size_t>(stack.back())].reduction;
            if (rule != ParseTables::none) {
                if (!reduce(rule)) {
                    walk.result = 1;
                    return walk;
                }
                break;
            }
            if (stack.size() == 1) {
                walk.result = 1;
                return walk;
            }
            stack.pop_back();
            walk.trace.push_back("pop");
        }
    }
}

void expect_engine_walks_the_automaton(const std::string& source) {
    ObservedParse observed;
    try {
        observed = parse_observed(source);
    } catch (const RunawayParse&) {
        FAIL() << "the parse does not end";
    }
    const ReferenceWalk walk = walk_automaton(observed.codes);
    EXPECT_EQ(walk.result, observed.outcome.result);
    EXPECT_EQ(walk.codes_used, observed.codes.size()) << "the engine read tokens the automaton never asked for";
    // The first step where they part, rather than two long lists.
    std::size_t step = 0;
    while (step < walk.trace.size() && step < observed.trace.size() && walk.trace[step] == observed.trace[step]) {
        ++step;
    }
    EXPECT_EQ(step, observed.trace.size()) << "engine: " << (step < observed.trace.size() ? observed.trace[step] : "")
                                           << ", automaton: " << (step < walk.trace.size() ? walk.trace[step] : "")
                                           << " at step " << step;
    EXPECT_EQ(walk.trace.size(), observed.trace.size());
    const ParseOutcome unobserved = parse_source(source);
    EXPECT_EQ(unobserved.result, observed.outcome.result);
    EXPECT_EQ(unobserved.errors, observed.outcome.errors);
    EXPECT_EQ(unobserved.code, observed.outcome.code);
    EXPECT_EQ(unobserved.variables, observed.outcome.variables);
}

// Pieces of sources, well-formed and not: every statement, the operators,
// stray characters, the raw readers, the bytes text mode treats apart.
const char* const pieces[] = {
    "10 ", "20 ", "0100 ", ": ", "A", "B1", "ZZ", " = ", "=", "1", "255", "65535", " + ", "-", " * ", "/", " MOD ",
    " AND ", " XOR ", " OR ", "(", ")", "MEM[", ":", "]", "DELAY[", "READY[]", "P1", "ACC", "FOR I = 1 TO 3",
    " TO ", "NEXT I", "IF (", " > ", " < ", ") THEN 10", "GOTO 10", "GOSUB 20", "RETURN", "READ X, Y", "READ ",
    ", ", "PRINT ", ";", "TITLE Hi", "TITLE x;y", "REM x : y", "REM", "ASM nop", "ASM", "END", "REMARK",
    "\n", "\n", "\n", " ", "\r\n", "\x1a", "\0", "\x80", "\xff", "[", "'", "\t",
};

std::string random_source(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    std::string source;
    const int count = length(random);
    for (int i = 0; i < count; ++i) {
        const std::size_t p = piece(random);
        // The zero byte's piece is a one-byte string that strlen cannot see.
        source += pieces[p][0] == '\0' ? std::string(1, '\0') : std::string(pieces[p]);
    }
    return source;
}

TEST(EngineReference, RandomSourcesTakeTheAutomatonsSteps) {
    std::mt19937 random(20270104);
    for (int i = 0; i < 600; ++i) {
        const std::string source = random_source(random);
        SCOPED_TRACE(::testing::Message() << "source " << i << ": " << source);
        expect_engine_walks_the_automaton(source);
        if (HasFailure()) {
            return;
        }
    }
}

// Sources whose steps each reach a different part of the engine.
TEST(EngineReference, ChosenSourcesTakeTheAutomatonsSteps) {
    std::string nested = "10 A = ";
    for (int i = 0; i < 5000; ++i) {
        nested += "(1 + ";
    }
    std::string calls = "10 X = ";
    for (int i = 0; i < 300; ++i) {
        calls += "DELAY[READY[] + ";
    }
    std::string many_lines;
    for (int line = 1; line <= 9996; ++line) {
        many_lines += std::to_string(line) + " RETURN\n";
    }
    const std::string sources[] = {
        "",
        "10 END\n",
        "10 A = = 5\n20 PRINT A\n",
        "10 PRINT A K\n20 A = 1\n",
        "10 GOTO",
        "10 A = 1 20",
        ")\n10 END\n",
        "10 REMARK THIS\n20 REM:X\n30 TITLE;\n40 ASM\n50 END\n",
        "10 A = 1\n20 PRINT )\n30 PRINT )\n40 K = 3\n50 PRINT )\n60 K = 4\n",
        // A call marker popped by the recovery, with names saved above it.
        "10 X = DELAY[READY[] + ) : Y = DELAY[1]\n20 DELAY[) ]\n30 READY[]\n",
        "10 DELAY[DELAY[DELAY[]]] : X = READY[DELAY[1] + READY[]]\n",
        nested,
        nested + ")",
        calls,
        many_lines,
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 60));
        expect_engine_walks_the_automaton(source);
    }
}

}  // namespace
}  // namespace quillet::test
