/*
 * Turns a grammar into LALR(1) tables in stages that share one builder's members: first sets, then
 * numbered kernels with their transitions, then a look-ahead set for each kernel item, then the
 * shift, go-to and reduction entries. A stage reads what the earlier ones stored, so their order
 * is fixed. Sets of terminals are 64-bit masks, which makes a union or a subset test one or two
 * operations and limits the grammar to 64 terminals. A conflict that precedence can't settle ends
 * the build with GrammarError.
 */
#include "lalr_tables.h"

#include <algorithm>
#include <map>

namespace quillet {

namespace {

using TerminalSet = std::uint64_t;

// An item is a rule with a dot in its right side.
struct Item {
    int rule;
    int dot;
    // This order makes a sorted kernel a unique key for its item set in find_states, and
    // find_lookaheads relies on it for a binary search.
    bool operator<(const Item& other) const { return rule != other.rule ? rule < other.rule : dot < other.dot; }
    bool operator==(const Item& other) const { return rule == other.rule && dot == other.dot; }
};

TerminalSet bit(int terminal) { return TerminalSet{1} << terminal; }

class TableBuilder {
public:
    explicit TableBuilder(const Grammar& grammar) : g_(grammar) {}

    // Runs once per object: kernels_ and transitions_ are only appended to, and the finished
    // tables are moved out at the end.
    ParseTables build(const std::vector<int>& reduce_without_lookahead) {
        check_grammar();
        find_first_sets();
        find_states();
        find_lookaheads();
        find_actions();
        check_timing(reduce_without_lookahead);
        return std::move(tables_);
    }

private:
    bool is_terminal(int symbol) const { return symbol < g_.terminal_count; }
    int symbol_after_dot(const Item& item) const {
        const auto& rhs = g_.rules[static_cast<std::size_t>(item.rule)].rhs;
        return item.dot < static_cast<int>(rhs.size()) ? rhs[static_cast<std::size_t>(item.dot)] : -1;
    }
    std::string rule_name(int rule) const {
        const std::string& name = g_.rules[static_cast<std::size_t>(rule)].name;
        return "rule " + std::to_string(rule) + (name.empty() ? "" : " (" + name + ")");
    }

    void check_grammar() const {
        // Must come before the first call of bit(), since a shift by 64 or more is undefined.
        if (g_.terminal_count > 64) {
            throw GrammarError("grammar: more than 64 terminals");
        }
        if (g_.rules.empty()) {
            throw GrammarError("grammar: no rules");
        }
    }

    // Which nonterminals derive the empty string, and the terminals that can
    // begin each nonterminal.
    void find_first_sets() {
        const std::size_t symbols = g_.symbol_names.size();
        nullable_.assign(symbols, false);
        first_.assign(symbols, 0);
        for (int t = 0; t < g_.terminal_count; ++t) {
            // With a terminal's own bit in its set, first_of can treat terminals and nonterminals
            // alike.
            first_[static_cast<std::size_t>(t)] = bit(t);
        }
        // A rule may use nonterminals whose sets are still incomplete, so the passes repeat until
        // one changes nothing. Sets only gain bits, so this ends.
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& rule : g_.rules) {
                auto [set, empty] = first_of(rule.rhs, 0);
                auto lhs = static_cast<std::size_t>(rule.lhs);
                if ((set & ~first_[lhs]) != 0 || (empty && !nullable_[lhs])) {
                    first_[lhs] |= set;
                    nullable_[lhs] = nullable_[lhs] || empty;
                    changed = true;
                }
            }
        }
    }

    // Collects the terminals that can begin the symbols from `from` on, stopping after the first
    // that can't be empty. The flag tells whether all of them can vanish; with nothing left, as
    // after the last symbol of a rule, the result is {0, true}.
    std::pair<TerminalSet, bool> first_of(const std::vector<int>& symbols, std::size_t from) const {
        TerminalSet set = 0;
        for (std::size_t i = from; i < symbols.size(); ++i) {
            auto s = static_cast<std::size_t>(symbols[i]);
            set |= first_[s];
            if (!nullable_[s]) {
                return {set, false};
            }
        }
        return {set, true};
    }

    std::vector<Item> lr0_closure(const std::vector<Item>& kernel) const {
        std::vector<Item> items = kernel;
        // The list grows while it is walked, so that added items are expanded too; an index
        // survives the reallocation by push_back.
        for (std::size_t i = 0; i < items.size(); ++i) {
            int next = symbol_after_dot(items[i]);
            if (next < 0 || is_terminal(next)) {
                continue;
            }
            for (std::size_t r = 0; r < g_.rules.size(); ++r) {
                Item added{static_cast<int>(r), 0};
                if (g_.rules[r].lhs == next && std::find(items.begin(), items.end(), added) == items.end()) {
                    items.push_back(added);
                }
            }
        }
        return items;
    }

    // The LR(0) item sets, numbered by their kernels, with their transitions.
    void find_states() {
        std::map<std::vector<Item>, int> numbering;
        auto state_of = [&](std::vector<Item> kernel) {
            std::sort(kernel.begin(), kernel.end());
            auto found = numbering.find(kernel);
            if (found != numbering.end()) {
                return found->second;
            }
            int number = static_cast<int>(kernels_.size());
            numbering.emplace(kernel, number);
            kernels_.push_back(std::move(kernel));
            return number;
        };
        const auto symbols = static_cast<int>(g_.symbol_names.size());
        state_of({Item{0, 0}});
        // state_of appends to kernels_, so the loop also visits the states found on the way and
        // ends when no new one turns up. transitions_ gains one row per visit and stays parallel
        // to kernels_.
        for (std::size_t s = 0; s < kernels_.size(); ++s) {
            std::vector<Item> closure = lr0_closure(kernels_[s]);
            transitions_.emplace_back(static_cast<std::size_t>(symbols), -1);
            for (int x = 0; x < symbols; ++x) {
                std::vector<Item> kernel;
                for (const Item& item : closure) {
                    if (symbol_after_dot(item) == x) {
                        kernel.push_back(Item{item.rule, item.dot + 1});
                    }
                }
                if (!kernel.empty()) {
                    int target = state_of(std::move(kernel));
                    transitions_[s][static_cast<std::size_t>(x)] = target;
                }
            }
        }
        // find_actions narrows state numbers to int16_t, whose largest value is 32767, so the
        // count has to be bounded before then.
        if (kernels_.size() > 30000) {
            throw GrammarError("grammar: too many states");
        }
    }

    // The closure of a state's kernel with look-ahead sets.
    std::vector<std::pair<Item, TerminalSet>> lr1_closure(std::size_t state) const {
        std::vector<std::pair<Item, TerminalSet>> items;
        for (std::size_t k = 0; k < kernels_[state].size(); ++k) {
            items.push_back({kernels_[state][k], lookaheads_[state][k]});
        }
        std::vector<std::size_t> work(items.size());
        for (std::size_t i = 0; i < work.size(); ++i) {
            work[i] = i;
        }
        while (!work.empty()) {
            std::size_t i = work.back();
            work.pop_back();
            // A copy, not a reference: the push_back below can move the items.
            auto [item, la] = items[i];
            int next = symbol_after_dot(item);
            if (next < 0 || is_terminal(next)) {
                continue;
            }
            auto [follow, empty] = first_of(g_.rules[static_cast<std::size_t>(item.rule)].rhs,
                                            static_cast<std::size_t>(item.dot + 1));
            // With A -> b . C D and look-ahead x, the rules of C get what can begin D, and x as
            // well if D can be empty.
            if (empty) {
                follow |= la;
            }
            for (std::size_t r = 0; r < g_.rules.size(); ++r) {
                if (g_.rules[r].lhs != next) {
                    continue;
                }
                Item added{static_cast<int>(r), 0};
                auto at = std::find_if(items.begin(), items.end(), [&](const auto& e) { return e.first == added; });
                if (at == items.end()) {
                    items.push_back({added, follow});
                    work.push_back(items.size() - 1);
                } else if ((follow & ~at->second) != 0) {
                    at->second |= follow;
                    // Its set grew, so the items it leads to may gain terminals and it must be
                    // expanded again.
                    work.push_back(static_cast<std::size_t>(at - items.begin()));
                }
            }
        }
        return items;
    }

    // LALR(1) look-aheads of the kernel items, by propagation to a fixed point.
    void find_lookaheads() {
        lookaheads_.resize(kernels_.size());
        for (std::size_t s = 0; s < kernels_.size(); ++s) {
            // The start item also begins with the empty set: the end of input stands in rule 0
            // itself, so first_of yields it as look-ahead for the start symbol's rules.
            lookaheads_[s].assign(kernels_[s].size(), 0);
        }
        // Each closure is a snapshot, so a set that grows in a state already visited takes effect
        // in the next pass; the loop ends after a pass without growth.
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t s = 0; s < kernels_.size(); ++s) {
                for (const auto& [item, la] : lr1_closure(s)) {
                    int next = symbol_after_dot(item);
                    if (next < 0) {
                        continue;
                    }
                    auto target = static_cast<std::size_t>(transitions_[s][static_cast<std::size_t>(next)]);
                    const auto& kernel = kernels_[target];
                    // The advanced item is surely there, as find_states made the target kernel
                    // from this same closure, so the lower bound is the item itself and not a
                    // neighbour.
                    auto k = static_cast<std::size_t>(
                        std::lower_bound(kernel.begin(), kernel.end(), Item{item.rule, item.dot + 1}) - kernel.begin());
                    if ((la & ~lookaheads_[target][k]) != 0) {
                        lookaheads_[target][k] |= la;
                        changed = true;
                    }
                }
            }
        }
    }

    int rule_precedence(int rule) const {
        const auto& r = g_.rules[static_cast<std::size_t>(rule)];
        if (r.precedence != 0) {
            return r.precedence;
        }
        // Searches from the right and passes over terminals without a level. A result of 0 makes
        // reduce_wins throw if the rule meets a conflict.
        for (auto s = r.rhs.rbegin(); s != r.rhs.rend(); ++s) {
            if (is_terminal(*s) && g_.terminal_precedence[static_cast<std::size_t>(*s)] != 0) {
                return g_.terminal_precedence[static_cast<std::size_t>(*s)];
            }
        }
        return 0;
    }

    // Shifts, the state's reduction, and the precedence choices between them.
    void find_actions() {
        const auto terminals = static_cast<std::size_t>(g_.terminal_count);
        const std::size_t nonterminals = g_.symbol_names.size() - terminals;
        for (std::size_t s = 0; s < kernels_.size(); ++s) {
            ParseTables::State state;
            state.shift.assign(terminals, ParseTables::none);
            state.go_to.assign(nonterminals, ParseTables::none);
            for (std::size_t x = 0; x < g_.symbol_names.size(); ++x) {
                auto target = static_cast<std::int16_t>(transitions_[s][x]);
                (x < terminals ? state.shift[x] : state.go_to[x - terminals]) = target;
            }
            TerminalSet reduced_on = 0;
            for (const auto& [item, la] : lr1_closure(s)) {
                // Completing rule 0 is no reduction: the end of the parse is marked by
                // accept_state below.
                if (symbol_after_dot(item) >= 0 || item.rule == 0) {
                    continue;
                }
                // Two reductions are refused even if their look-aheads are disjoint, since a state
                // has room for just one.
                if (state.reduction != ParseTables::none) {
                    throw GrammarError("grammar: state " + std::to_string(s) + " reduces both " +
                                       rule_name(state.reduction) + " and " + rule_name(item.rule));
                }
                state.reduction = static_cast<std::int16_t>(item.rule);
                reduced_on = la;
            }
            // Where both are possible, the choice is written into the table here: a shift that
            // wins stays, one that loses is erased so that the default reduction applies to that
            // terminal.
            for (std::size_t t = 0; t < terminals; ++t) {
                if ((reduced_on & bit(static_cast<int>(t))) != 0 && state.shift[t] != ParseTables::none) {
                    if (!reduce_wins(state.reduction, static_cast<int>(t), s)) {
                        continue;
                    }
                    state.shift[t] = ParseTables::none;
                }
            }
            // Looked at after the erasures, so a state whose shifts all lost counts as reducing
            // without a look-ahead.
            bool shifts = std::any_of(state.shift.begin(), state.shift.end(),
                                      [](std::int16_t target) { return target != ParseTables::none; });
            state.reduces_without_lookahead = state.reduction != ParseTables::none && !shifts;
            tables_.states.push_back(std::move(state));
        }
        tables_.start_state = 0;
        tables_.accept_state = static_cast<std::int16_t>(
            transitions_[0][static_cast<std::size_t>(g_.rules[0].rhs.at(0))]);
    }

    // Settles a shift/reduce conflict on `terminal`: true to reduce.
    bool reduce_wins(int rule, int terminal, std::size_t state) const {
        int rule_level = rule_precedence(rule);
        int token_level = g_.terminal_precedence[static_cast<std::size_t>(terminal)];
        if (rule_level == 0 || token_level == 0 ||
            (rule_level == token_level &&
             g_.terminal_associativity[static_cast<std::size_t>(terminal)] == Associativity::none)) {
            throw GrammarError("grammar: shift/reduce conflict in state " + std::to_string(state) + " between " +
                               rule_name(rule) + " and " + g_.symbol_names[static_cast<std::size_t>(terminal)]);
        }
        if (rule_level != token_level) {
            return rule_level > token_level;
        }
        // At equal levels, a - b . - c reduces if minus is left-associative, giving (a - b) - c,
        // and shifts if it is right-associative.
        return g_.terminal_associativity[static_cast<std::size_t>(terminal)] == Associativity::left;
    }

    // Runs last because it reads the flags set by find_actions. A listed rule fails here if any
    // state that reduces it still has a shift.
    void check_timing(const std::vector<int>& rules) const {
        for (std::size_t s = 0; s < tables_.states.size(); ++s) {
            const auto& state = tables_.states[s];
            if (std::find(rules.begin(), rules.end(), state.reduction) != rules.end() &&
                !state.reduces_without_lookahead) {
                throw GrammarError("grammar: " + rule_name(state.reduction) + " needs a look-ahead in state " +
                                   std::to_string(s));
            }
        }
    }

    const Grammar& g_;
    std::vector<bool> nullable_;
    std::vector<TerminalSet> first_;
    std::vector<std::vector<Item>> kernels_;
    // By state, then symbol; -1 where there is no move.
    std::vector<std::vector<int>> transitions_;
    // Parallel to kernels_: entry [s][k] belongs to item k of state s.
    std::vector<std::vector<TerminalSet>> lookaheads_;
    ParseTables tables_;
};

}  // namespace

ParseTables build_parse_tables(const Grammar& grammar, const std::vector<int>& reduce_without_lookahead) {
    return TableBuilder(grammar).build(reduce_without_lookahead);
}

}  // namespace quillet
