/*
 * Holds the lexical rules and compiles them into a table driven by bytes. make_rules lists the
 * patterns, build_nfa hangs them all on one start state, and build_token_automaton turns sets of
 * those states into numbered rows of 256 entries. A rule's index is its identity throughout: it
 * settles ties in favour of the lower one and is what accepting_rule stores, so reordering the
 * list can change which tokens are found.
 */
#include "token_rules.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace quillet {

namespace {

CharSet range(int first, int last) {
    CharSet set;
    for (int c = first; c <= last; ++c) {
        set.set(static_cast<std::size_t>(c));
    }
    return set;
}

const CharSet letters = range('A', 'Z') | range('a', 'z');
const CharSet digits = range('0', '9');

CharSet one_of(char c) {
    CharSet set;
    set.set(static_cast<unsigned char>(c));
    // Only upper-case letters get a partner: 'A' gives bytes 65 and 97, 'a' would match just
    // itself, and '[' has one form.
    if (c >= 'A' && c <= 'Z') {
        set.set(static_cast<unsigned char>(c - 'A' + 'a'));
    }
    return set;
}

// A word written in upper case; each letter matches in either case.
TokenRule word(const char* text, TokenCode code) {
    TokenRule rule;
    for (const char* p = text; *p != '\0'; ++p) {
        rule.pattern.push_back({one_of(*p), Repeat::once});
    }
    rule.code = code;
    return rule;
}

TokenRule pattern(std::vector<PatternElement> elements, TokenAction action, TokenCode code = 0) {
    TokenRule rule;
    rule.pattern = std::move(elements);
    rule.action = action;
    rule.code = code;
    return rule;
}

std::vector<TokenRule> make_rules() {
    // The words must precede the name patterns below. FOR matches its word and the variable
    // pattern at the same length, so the lower index decides; FORK is longer and becomes a
    // variable. Likewise MEM[ must win over the ROUTINE pattern.
    std::vector<TokenRule> rules = {
        word("B", SFR),         word("FOR", FOR),     word("TO", TO),       word("NEXT", NEXT),
        word("IF", IF),         word("THEN", THEN),   word("GOTO", GOTO),   word("GOSUB", GOSUB),
        word("RETURN", RETURN), word("READ", READ),   word("PRINT", PRINT), word("TITLE", TITLE),
        word("REM", REM),       word("MEM[", MEMREF), word("MOD", MOD),     word("AND", AND),
        word("OR", OR),         word("XOR", XOR),     word("END", END),     word("ASM", ASM),
    };
    for (const char* name : {"ACC", "PSW", "SP", "DPL", "DPH", "P0", "P1", "P2", "P3", "IP", "IE", "TMOD", "TCON",
                             "T2CON", "TH0", "TL0", "TH1", "TL1", "TH2", "TL2", "RCAP2H", "RCAP2L", "SCON", "SBUF",
                             "PCON"}) {
        rules.push_back(word(name, SFR));
    }
    rules.push_back(word(">", GT));
    rules.push_back(word("<", LT));
    rules.push_back(word("=", EQ));
    rules.push_back(word("(", LPAREN));
    rules.push_back(word(")", RPAREN));
    rules.push_back(word(",", COMMA));
    const CharSet name_chars = letters | digits;
    // The bracket belongs to the token: on OUT[ this matches four characters and beats the
    // variable pattern, which matches three.
    rules.push_back(pattern({{letters, Repeat::once}, {name_chars, Repeat::zero_or_more}, {one_of('['), Repeat::once}},
                            TokenAction::token, ROUTINE));
    rules.push_back(pattern({{letters, Repeat::once}, {name_chars, Repeat::zero_or_more}}, TokenAction::variable));
    rules.push_back(pattern({{digits, Repeat::one_or_more}}, TokenAction::number));
    rules.push_back(pattern({{one_of(' ') | one_of('\t') | one_of('\n'), Repeat::one_or_more}}, TokenAction::skip));
    // Low priority keeps this set from taking '>' or a digit, which earlier rules match at the
    // same length. The newline is left out, being matched by the skip rule above; a carriage
    // return ends up here.
    CharSet any_but_newline = range(1, 127);
    any_but_newline.reset('\n');
    rules.push_back(pattern({{any_but_newline, Repeat::once}}, TokenAction::character));
    // Bytes outside the dialect's character set: each is a token of its own.
    rules.push_back(pattern({{range(0, 0) | range(128, 255), Repeat::once}}, TokenAction::token, STRAY_BYTE));
    // Together the rules accept any of the 256 byte values as a first character, so a scan from
    // the start state can't fail on its first byte.
    return rules;
}

// The nondeterministic automaton of all rules: each element of a pattern is a
// step from one state to the next; a repeated element loops on its target and
// an optional one can also be passed by an empty move.
struct Nfa {
    struct State {
        // Points into the rules given to build_nfa, which must outlive the automaton.
        std::vector<std::pair<const CharSet*, int>> moves;
        std::vector<int> empty_moves;
        int accepts = -1;  // rule index
    };
    std::vector<State> states;

    int add_state() {
        states.emplace_back();
        return static_cast<int>(states.size()) - 1;
    }
};

Nfa build_nfa(const std::vector<TokenRule>& rules) {
    Nfa nfa;
    // Must be state 0, which build_token_automaton takes as its starting set.
    int start = nfa.add_state();
    for (std::size_t r = 0; r < rules.size(); ++r) {
        int at = nfa.add_state();
        nfa.states[static_cast<std::size_t>(start)].empty_moves.push_back(at);
        for (const PatternElement& element : rules[r].pattern) {
            int to = nfa.add_state();
            // For K1, the letter leads to a state with an empty move on to the target of the
            // repeated element, where 1 loops; K alone is accepted through that empty move too.
            // The one_or_more form differs in needing a character to get there.
            if (element.repeat == Repeat::zero_or_more) {
                nfa.states[static_cast<std::size_t>(at)].empty_moves.push_back(to);
            } else {
                nfa.states[static_cast<std::size_t>(at)].moves.push_back({&element.chars, to});
            }
            if (element.repeat != Repeat::once) {
                nfa.states[static_cast<std::size_t>(to)].moves.push_back({&element.chars, to});
            }
            at = to;
        }
        nfa.states[static_cast<std::size_t>(at)].accepts = static_cast<int>(r);
    }
    return nfa;
}

using StateSet = std::vector<int>;

void close_over_empty_moves(const Nfa& nfa, StateSet& set) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        for (int to : nfa.states[static_cast<std::size_t>(set[i])].empty_moves) {
            if (std::find(set.begin(), set.end(), to) == set.end()) {
                set.push_back(to);
            }
        }
    }
    // Sorted, so that the same set reached by different routes is the same key in the numbering.
    std::sort(set.begin(), set.end());
}

}  // namespace

const std::vector<TokenRule>& token_rules() {
    static const std::vector<TokenRule> rules = make_rules();
    return rules;
}

TokenAutomaton build_token_automaton(const std::vector<TokenRule>& rules) {
    const Nfa nfa = build_nfa(rules);
    TokenAutomaton dfa;
    std::map<StateSet, std::int16_t> numbering;
    std::vector<StateSet> pending;

    auto state_for = [&](StateSet set) -> std::int16_t {
        close_over_empty_moves(nfa, set);
        if (set.empty()) {
            return TokenAutomaton::dead;
        }
        auto found = numbering.find(set);
        if (found != numbering.end()) {
            return found->second;
        }
        // accepting_rule, next and pending grow together, so this number addresses the state in
        // all three.
        auto number = static_cast<std::int16_t>(pending.size());
        numbering.emplace(set, number);
        int rule = -1;
        for (int s : set) {
            int accepts = nfa.states[static_cast<std::size_t>(s)].accepts;
            if (accepts >= 0 && (rule < 0 || accepts < rule)) {
                rule = accepts;
            }
        }
        dfa.accepting_rule.push_back(static_cast<std::int16_t>(rule));
        dfa.next.resize(dfa.next.size() + 256, TokenAutomaton::dead);
        pending.push_back(std::move(set));
        return number;
    };

    dfa.start = state_for(StateSet{0});
    // pending is both work list and record: it grows under the loop and keeps its sets, and the
    // loop ends when each has been expanded.
    for (std::size_t d = 0; d < pending.size(); ++d) {
        for (int c = 0; c < 256; ++c) {
            StateSet targets;
            for (int s : pending[d]) {
                for (const auto& [chars, to] : nfa.states[static_cast<std::size_t>(s)].moves) {
                    if (chars->test(static_cast<std::size_t>(c)) &&
                        std::find(targets.begin(), targets.end(), to) == targets.end()) {
                        targets.push_back(to);
                    }
                }
            }
            std::int16_t target = state_for(std::move(targets));
            dfa.next[d * 256 + static_cast<std::size_t>(c)] = target;
        }
    }
    // The start state is exempt, as no byte has been read there. MEM[ passes because M, ME and MEM
    // are accepted as variables.
    for (std::size_t d = 0; d < pending.size(); ++d) {
        if (static_cast<std::int16_t>(d) != dfa.start && dfa.accepting_rule[d] < 0) {
            throw std::logic_error("token automaton: a prefix of a token is not itself a token");
        }
    }
    return dfa;
}

}  // namespace quillet
