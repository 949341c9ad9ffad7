/*
 * Explains a syntax error from the token the parser refused and the tokens read before it.
 * syntax_hint tries a table of small matchers, each returning an empty text when its mistake is
 * not the one at hand, and the first text wins. error_place separately picks the token to blame,
 * which may be an earlier one. Both read a HintContext whose `error` must be set and whose
 * `before` runs backwards from the error, so the matchers go through starts_line, code_before and
 * statement_so_far to cope with tokens no longer held.
 */
#include "syntax_hints.h"

#include <map>
#include <vector>

#include "token_rules.h"

namespace quillet::check {

namespace {

// The keywords as the scanner's rules spell them: every rule that is a plain
// word, each letter in either case.
const std::map<TokenCode, std::string>& keyword_words() {
    // Built once, at the first call, from the scanner's own rule table, so the spellings in
    // messages follow the rules without a second list to keep in step.
    static const std::map<TokenCode, std::string> words = [] {
        std::map<TokenCode, std::string> found;
        for (const TokenRule& rule : token_rules()) {
            if (rule.action != TokenAction::token || rule.code == SFR) {
                continue;
            }
            std::string word;
            for (const PatternElement& element : rule.pattern) {
                // A repeated element means the rule has no fixed spelling; the cleared word makes
                // the test below reject it.
                if (element.repeat != Repeat::once) {
                    word.clear();
                    break;
                }
                for (int c = 'A'; c <= 'Z'; ++c) {
                    if (element.chars.test(static_cast<std::size_t>(c))) {
                        word += static_cast<char>(c);
                    }
                }
            }
            // An element that accepts P in either case adds one letter, while a digit or a sign
            // adds none, so a pattern containing only such extras comes out shorter than its
            // element count and is dropped.
            if (!word.empty() && word.size() == rule.pattern.size()) {
                found.emplace(rule.code, word);
            }
        }
        return found;
    }();
    return words;
}

// The keywords that begin a statement.
const std::vector<TokenCode> statement_keywords = {FOR, NEXT,  IF,    GOTO, GOSUB, RETURN,
                                                   READ, PRINT, TITLE, REM,  ASM,   END};

bool begins_statement(TokenCode code) {
    for (TokenCode k : statement_keywords) {
        if (k == code) {
            return true;
        }
    }
    return false;
}

// Wider than begins_statement: these further tokens can open a statement but can also turn up
// inside one.
bool may_begin_statement(TokenCode code) {
    return begins_statement(code) || code == VARIABLE || code == SFR || code == ROUTINE || code == MEMREF;
}

// One letter changed, added, dropped, or two neighbours swapped.
bool one_edit_apart(const std::string& a, const std::string& b) {
    if (a == b) {
        return false;
    }
    if (a.size() == b.size()) {
        std::vector<std::size_t> differ;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                differ.push_back(i);
            }
        }
        // Two differences count only when they are neighbours and crosswise equal: PRITN and PRINT
        // differ at 3 and 4, with T and N exchanged.
        return differ.size() == 1 ||
               (differ.size() == 2 && differ[1] == differ[0] + 1 && a[differ[0]] == b[differ[1]] &&
                a[differ[1]] == b[differ[0]]);
    }
    const std::string& longer = a.size() > b.size() ? a : b;
    const std::string& shorter = a.size() > b.size() ? b : a;
    if (longer.size() != shorter.size() + 1) {
        return false;
    }
    // Leaves out each letter of the longer word in turn: PRINNT without its letter at 3 is PRINT.
    // This covers both an added and a dropped letter, as the arguments may come in either order.
    for (std::size_t skip = 0; skip < longer.size(); ++skip) {
        if (longer.substr(0, skip) + longer.substr(skip + 1) == shorter) {
            return true;
        }
    }
    return false;
}

// A name at the start of a statement that was meant as a keyword.
std::string keyword_hint(const std::string& name) {
    const std::string folded = upper(name);
    if (folded == "LET") {
        return "there is no LET: write the assignment alone (X = 5)";
    }
    // Longest keyword first, so that GOSUB10 is not taken for GOS...
    std::string best;
    for (TokenCode k : statement_keywords) {
        const std::string& word = keyword_word(k);
        // The name must be longer than the keyword, so something is left to stand after the blank.
        if (folded.size() > word.size() && folded.compare(0, word.size(), word) == 0 && word.size() > best.size()) {
            best = word;
        }
    }
    if (!best.empty()) {
        // upper keeps the length, so the keyword's size also cuts the name as it was written:
        // Print5 is shown as "Print 5".
        return name + " is read as one name: put a blank after " + best + " (" + name.substr(0, best.size()) + " " +
               name.substr(best.size()) + ")";
    }
    for (TokenCode k : statement_keywords) {
        const std::string& word = keyword_word(k);
        // The minimum of three letters keeps short names out: IN is one letter away from IF, yet
        // is more likely a name than a slip.
        if (word.size() >= 3 && folded.size() >= 3 && one_edit_apart(folded, word)) {
            return name + " is read as a variable name: did you mean " + word + "?";
        }
    }
    return {};
}

}  // namespace

std::string upper(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

std::string keyword_word(TokenCode code) {
    static const std::string none;
    auto found = keyword_words().find(code);
    return found == keyword_words().end() ? none : found->second;
}

std::string describe_token(const Token& token) {
    if (token.code == END_OF_INPUT) {
        return "the end of the program";
    }
    // The cast to unsigned matters: where char is signed, 0xef would be negative and byte >> 4
    // would index before `digits`. With it, 0xef picks digits 14 and 15 and reads "the byte 0xef".
    auto byte = static_cast<unsigned char>(token.text.empty() ? 0 : token.text[0]);
    if (token.text.size() == 1 && (byte < 32 || byte >= 127)) {
        static const char digits[] = "0123456789abcdef";
        return std::string("the byte 0x") + digits[byte >> 4] + digits[byte & 15];
    }
    return "'" + token.text + "'";
}

namespace {

// Whether the token `k` places before the error (0 the error itself) is the
// first on its physical line.
bool starts_line(const HintContext& c, std::size_t k) {
    const Token* token = k == 0 ? c.error : c.before[k - 1];
    if (k < c.before.size()) {
        return c.before[k]->physical_line != token->physical_line;
    }
    return token->index == 0;
}

// END_OF_INPUT stands for "not held"; no matcher looks for that code ahead of the error, so a
// missing token fits none of them.
TokenCode code_before(const HintContext& c, std::size_t k) {
    return k < c.before.size() ? c.before[k]->code : TokenCode{END_OF_INPUT};
}

// The tokens of the statement in progress before the error, nearest first.
std::vector<const Token*> statement_so_far(const HintContext& c) {
    std::vector<const Token*> tokens;
    if (!c.in_statement()) {
        return tokens;
    }
    for (const Token* t : c.before) {
        // Token indexes rise through the program, so the first one below that of `first` belongs
        // to an earlier statement.
        if (t->index < c.first->index) {
            break;
        }
        tokens.push_back(t);
    }
    return tokens;
}

std::string register_name_hint(const Token& sfr) {
    const std::string name = upper(sfr.text);
    return sfr.text + " is the register " + name + ", not a variable: call the variable " + name + "1";
}

// ---- the hints, each one mistake ----

std::string byte_order_mark(const HintContext& c) {
    if (c.error->code != STRAY_BYTE || c.error->offset != 0 || c.error->text != "\xef") {
        return {};
    }
    return "the file starts with a UTF-8 byte-order mark (the bytes 0xef 0xbb 0xbf that some editors write): save "
           "it as plain text (ASCII) without one";
}

// Example: "10 X = 5 +" followed by "20 Y = 3". The parser takes 20 as the operand and stops at Y,
// where it wants a line number or ':'. The token before Y is a NUMBER that starts its physical
// line, which gives the mistake away.
std::string statement_cut_short(const HintContext& c) {
    if (!c.at_line_start || code_before(c, 0) != NUMBER || !starts_line(c, 1)) {
        return {};
    }
    if (code_before(c, 1) == PRINT) {
        return "PRINT needs a value (PRINT X); for an empty line write TITLE with nothing after it";
    }
    return "the statement before ends too early, so " + c.before[0]->text +
           " was read as its last value, not as a line number";
}

// Covers PRINT followed by ':' or the end of the program. When a numbered line follows instead,
// its number is taken as the value and statement_cut_short answers.
std::string bare_print(const HintContext& c) {
    if (c.in_statement() && c.previous() != nullptr && c.previous()->index == c.first->index && c.first->code == PRINT &&
        (c.error->code == ':' || c.error->code == END_OF_INPUT)) {
        return "PRINT needs a value (PRINT X); for an empty line write TITLE with nothing after it";
    }
    return {};
}

std::string statement_without_line_number(const HintContext& c) {
    if (!c.at_line_start || !may_begin_statement(c.error->code)) {
        return {};
    }
    return starts_line(c, 0) ? "a statement needs a line number, or ':' to continue the line before it"
                             : "two statements on one line need ':' between them";
}

// The token after the ':' must start a physical line or be the end of the program; otherwise
// something did follow the ':' and the mistake lies elsewhere.
std::string trailing_colon(const HintContext& c) {
    if (code_before(c, 0) != ':' || (c.error->code != END_OF_INPUT && !starts_line(c, 0))) {
        return {};
    }
    return "a ':' must be followed by a statement: remove the ':' at the end of the line";
}

std::string register_as_variable(const HintContext& c) {
    const TokenCode previous = code_before(c, 0);
    // After a comma only a READ list calls for a variable; in other statements a register there
    // may be an ordinary value.
    const bool wants_variable = previous == FOR || previous == NEXT || previous == READ ||
                                (previous == COMMA && c.in_statement() && c.first->code == READ);
    return c.error->code == SFR && wants_variable ? register_name_hint(*c.error) : std::string();
}

std::string quoted_text(const HintContext& c) {
    if (c.error->code != '"') {
        return {};
    }
    // Outside a statement the code compared is that of the quote itself, which is not PRINT, so
    // the general message is given.
    return (c.in_statement() ? c.first->code : c.error->code) == PRINT
               ? "PRINT prints numbers only; for text write TITLE Hello"
               : "there are no quoted strings; TITLE prints the rest of its line as text";
}

std::string if_without_parentheses(const HintContext& c) {
    return code_before(c, 0) == IF && c.error->code != LPAREN ? "the IF test needs parentheses: IF (A > B) THEN 100"
                                                               : std::string();
}

std::string statement_after_then(const HintContext& c) {
    return code_before(c, 0) == THEN && c.error->code != NUMBER
               ? "only a line number may follow THEN: put the statement on a line of its own and give its number"
               : std::string();
}

std::string two_character_test(const HintContext& c) {
    const TokenCode previous = code_before(c, 0);
    const TokenCode code = c.error->code;
    if (!((previous == GT || previous == LT) && (code == EQ || (previous == LT && code == GT)))) {
        return {};
    }
    const std::string written = c.before[0]->text + c.error->text;
    // The test that holds exactly when the written one does not: = for <>, < for >=, > for <=. So
    // A >= B becomes a jump on A < B past a GOTO.
    const char* opposite = code == GT ? "=" : previous == GT ? "<" : ">";
    return written + " is not a test here (only >, < and = are): A " + written + " B holds when A " + opposite +
           " B does not, so jump with IF (A " + opposite + " B) past a GOTO";
}

std::string if_with_goto(const HintContext& c) {
    return c.in_statement() && c.first->code == IF && c.error->code == GOTO
               ? "IF jumps with THEN: IF (A > B) THEN 100"
               : std::string();
}

// Counts the parentheses of the statement up to the error: "IF ((A > B) THEN" gives 1 + 1 - 1 = 1.
// An open one is blamed only where the expression has to be over, at a closing token or a new
// physical line; in "(A 5)" the error is the 5, not the parenthesis.
std::string parenthesis_missing(const HintContext& c) {
    int open = 0;
    for (const Token* t : statement_so_far(c)) {
        open += t->code == LPAREN ? 1 : t->code == RPAREN ? -1 : 0;
    }
    const TokenCode code = c.error->code;
    const bool closes_here = code == THEN || code == ':' || code == END_OF_INPUT || code == ']' || code == COMMA ||
                             code == ';' || code == TO || starts_line(c, 0);
    return open > 0 && closes_here ? "a ')' is missing: every '(' needs its ')'" : std::string();
}

std::string if_without_then(const HintContext& c) {
    return c.in_statement() && c.first->code == IF && code_before(c, 0) == RPAREN && c.error->code != THEN
               ? "the IF test must be followed by THEN and a line number: IF (A > B) THEN 100"
               : std::string();
}

std::string mem_with_one_byte(const HintContext& c) {
    if (c.error->code != ']') {
        return {};
    }
    // Walks back from the ']'. For MEM[5] it reaches MEMREF without meeting a ':', so the second
    // byte is missing. A ':' or a ROUTINE met first means the bracket has another fault or another
    // owner.
    for (const Token* t : statement_so_far(c)) {
        if (t->code == ':' || t->code == ROUTINE) {
            return {};
        }
        if (t->code == MEMREF) {
            return "MEM takes a high and a low address byte with ':' between them: MEM[0:1]";
        }
    }
    return {};
}

std::string missing_operator(const HintContext& c) {
    if (c.error->text.size() != 1) {
        return {};
    }
    static const char* const operators = "; the operators are +, -, *, /, MOD, AND, OR and XOR";
    switch (c.error->text[0]) {
    case '^': return std::string("there is no ^ (power): multiply instead (X * X)") + operators;
    case '%': return std::string("there is no %: for the remainder write MOD (X MOD 3)") + operators;
    case '&': return std::string("there is no &: write AND") + operators;
    case '|': return std::string("there is no |: write OR") + operators;
    case '!':
    case '~': return "there is no " + c.error->text + ": to flip the bits of a byte write XOR 255" + operators;
    case '\\': return std::string("there is no \\: divide with /") + operators;
    default: return {};
    }
}

// Whether a FOR stands before the error in the same BASIC line, as far as
// the tokens are held.
bool after_for(const HintContext& c) {
    for (const Token* t : c.before) {
        if (t->line != c.error->line) {
            break;
        }
        if (t->code == FOR) {
            return true;
        }
    }
    return false;
}

std::string step(const HintContext& c) {
    // STEP is no keyword here, so it arrives as a VARIABLE and is known only by its text.
    if (c.error->code != VARIABLE || upper(c.error->text) != "STEP" || !after_for(c)) {
        return {};
    }
    return "there is no STEP: a FOR loop counts up by one; for another step count by one and scale the value "
           "(FOR I = 1 TO 5: X = I * 2), or count with your own variable, IF and GOTO";
}

// FOR B = 1 TO 3 with the register B: the parser takes B = 1 for an
// assignment and stops again at TO.
std::string register_loop_rest(const HintContext& c) {
    // Counting back from TO come 1, =, B and FOR, so before[2] is the register and before[3] the
    // FOR. The size test must precede both accesses.
    if (c.error->code != TO || c.before.size() < 4 || c.before[2]->code != SFR || c.before[3]->code != FOR) {
        return {};
    }
    return "this TO belongs to the FOR before it, whose " + register_name_hint(*c.before[2]);
}

std::string next_without_variable(const HintContext& c) {
    return code_before(c, 0) == NEXT && c.error->code != VARIABLE ? "NEXT needs its loop variable: NEXT I"
                                                                   : std::string();
}

std::string keyword_mistake(const HintContext& c) {
    // Equal indexes of the previous and first tokens mean the name is all that was read of the
    // statement. A name followed by '=' is a proper assignment and is left alone; "LET X = 5"
    // stops at X and "PRIMT X" also at X, and both go to keyword_hint.
    if (c.in_statement() && c.first->code == VARIABLE && c.previous() != nullptr && c.previous()->index == c.first->index && c.error->code != EQ) {
        return keyword_hint(c.first->text);
    }
    return {};
}

std::string missing_colon(const HintContext& c) {
    // A name alone is no statement that ':' could end.
    const bool name_alone = c.in_statement() && c.first->code == VARIABLE && c.previous() != nullptr &&
                            c.previous()->index == c.first->index;
    // Serves errors inside a statement, where statement_without_line_number does not apply. Only
    // keywords count, because a name or a register may also be a value in an expression.
    return begins_statement(c.error->code) && c.in_statement() && !name_alone
               ? "two statements on one line need ':' between them"
               : std::string();
}

// The order of the rows matters because several can fit one error. STEP after a finished FOR is
// also a VARIABLE where a line number was due, so its row stands ahead of the one asking for ':'.
// In the same way, GOTO after an IF test and a keyword after THEN would fit the last row,
// missing_colon, if their own rows did not come first.
struct HintRow {
    const char* title;  // as the manual page lists it
    std::string (*hint)(const HintContext&);
};

// Tried in this order; the first that fits is the message's hint.
constexpr HintRow hints[] = {
    {"a byte-order mark", byte_order_mark},
    {"a statement cut short", statement_cut_short},
    {"a bare PRINT", bare_print},
    {"STEP", step},
    {"a register as a variable", register_loop_rest},
    {"no line number or no ':'", statement_without_line_number},
    {"a trailing ':'", trailing_colon},
    {"a register as a variable", register_as_variable},
    {"a quoted string", quoted_text},
    {"IF without parentheses", if_without_parentheses},
    {"a statement after THEN", statement_after_then},
    {">=, <= and <>", two_character_test},
    {"IF ... GOTO, IF without THEN", if_with_goto},
    {"a missing ')'", parenthesis_missing},
    {"IF ... GOTO, IF without THEN", if_without_then},
    {"MEM with one byte", mem_with_one_byte},
    {"an operator the dialect lacks", missing_operator},
    {"NEXT without its variable", next_without_variable},
    {"LET, a misspelt keyword, a keyword run together", keyword_mistake},
    {"no line number or no ':'", missing_colon},
};

}  // namespace

const Token& error_place(const HintContext& c) {
    // The same case as statement_cut_short: for "10 X = 5 +" and "20 Y = 3" the place is the '+',
    // not the Y. The size test guards before[1], since starts_line can also say yes when the
    // number is the first token read.
    if (c.at_line_start && c.before.size() >= 2 && code_before(c, 0) == NUMBER && starts_line(c, 1)) {
        return *c.before[1];  // the statement that took the line number as its value
    }
    if (code_before(c, 0) == ':' && (c.error->code == END_OF_INPUT || starts_line(c, 0))) {
        return *c.before[0];  // a ':' that ends its line
    }
    // A statement cut short by the end of its line: the parser stops at what
    // the next line begins with, a token that is not itself the mistake.
    const TokenCode code = c.error->code;
    // Only tokens that could open a new line or statement shift the blame backwards. A line
    // starting with, say, '=' is itself the mistake and is reported where it stands.
    const bool begins_something = may_begin_statement(code) || code == NUMBER || code == ':';
    if (c.in_statement() && !c.before.empty() &&
        (code == END_OF_INPUT || (starts_line(c, 0) && begins_something))) {
        return *c.before[0];
    }
    return *c.error;
}

std::string syntax_hint(const HintContext& context) {
    for (const HintRow& row : hints) {
        if (std::string text = row.hint(context); !text.empty()) {
            return text;
        }
    }
    return {};
}

// Gives one title per row in table order, so a title shared by two rows comes twice.
std::vector<std::string> hint_titles() {
    std::vector<std::string> titles;
    for (const HintRow& row : hints) {
        titles.emplace_back(row.title);
    }
    return titles;
}

}  // namespace quillet::check
