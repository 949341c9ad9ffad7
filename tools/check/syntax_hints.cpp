#include "syntax_hints.h"

#include <map>
#include <vector>

#include "token_rules.h"

namespace quillet::check {

namespace {

// The keywords as the scanner's rules spell them: every rule that is a plain
// word, each letter in either case.
const std::map<TokenCode, std::string>& keyword_words() {
    static const std::map<TokenCode, std::string> words = [] {
        std::map<TokenCode, std::string> found;
        for (const TokenRule& rule : token_rules()) {
            if (rule.action != TokenAction::token || rule.code == SFR) {
                continue;
            }
            std::string word;
            for (const PatternElement& element : rule.pattern) {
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
        return differ.size() == 1 ||
               (differ.size() == 2 && differ[1] == differ[0] + 1 && a[differ[0]] == b[differ[1]] &&
                a[differ[1]] == b[differ[0]]);
    }
    const std::string& longer = a.size() > b.size() ? a : b;
    const std::string& shorter = a.size() > b.size() ? b : a;
    if (longer.size() != shorter.size() + 1) {
        return false;
    }
    for (std::size_t skip = 0; skip < longer.size(); ++skip) {
        if (longer.substr(0, skip) + longer.substr(skip + 1) == shorter) {
            return true;
        }
    }
    return false;
}

bool first_on_its_line(const ProgramModel& model, const SourceText& source, std::size_t token) {
    if (token == 0) {
        return true;
    }
    return source.physical_line(model.tokens[token - 1].offset) != source.physical_line(model.tokens[token].offset);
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
        if (folded.size() > word.size() && folded.compare(0, word.size(), word) == 0 && word.size() > best.size()) {
            best = word;
        }
    }
    if (!best.empty()) {
        return name + " is read as one name: put a blank after " + best + " (" + name.substr(0, best.size()) + " " +
               name.substr(best.size()) + ")";
    }
    for (TokenCode k : statement_keywords) {
        const std::string& word = keyword_word(k);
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
    auto byte = static_cast<unsigned char>(token.text.empty() ? 0 : token.text[0]);
    if (token.text.size() == 1 && (byte < 32 || byte >= 127)) {
        static const char digits[] = "0123456789abcdef";
        return std::string("the byte 0x") + digits[byte >> 4] + digits[byte & 15];
    }
    return "'" + token.text + "'";
}

std::size_t error_place(const ProgramModel& model, const SourceText& source, const HintContext& context) {
    const bool in_statement = !context.at_line_start && context.statement_first < context.error;
    if (context.at_line_start && context.error > 1 && model.tokens[context.error - 1].code == NUMBER &&
        first_on_its_line(model, source, context.error - 1)) {
        return context.error - 2;  // the statement that took the line number as its value
    }
    if (in_statement && (model.tokens[context.error].code == END_OF_INPUT ||
                         first_on_its_line(model, source, context.error))) {
        return context.error - 1;
    }
    return context.error;
}

std::string syntax_hint(const ProgramModel& model, const SourceText& source, const HintContext& context) {
    const Token& error = model.tokens[context.error];
    const TokenCode code = error.code;
    if (context.at_line_start) {
        if (context.error > 0 && model.tokens[context.error - 1].code == NUMBER &&
            first_on_its_line(model, source, context.error - 1)) {
            return "the statement before ends too early, so " + model.tokens[context.error - 1].text +
                   " was read as its last value, not as a line number";
        }
        if (may_begin_statement(code) && first_on_its_line(model, source, context.error)) {
            return "a statement needs a line number, or ':' to continue the line before it";
        }
        if (may_begin_statement(code)) {
            return "two statements on one line need ':' between them";
        }
        return {};
    }
    const std::size_t first = context.statement_first;
    const bool in_statement = first < context.error;
    const TokenCode opening = in_statement ? model.tokens[first].code : code;
    const TokenCode previous = context.error > first ? model.tokens[context.error - 1].code : TokenCode{END_OF_INPUT};
    if (code == '"') {
        return opening == PRINT ? "PRINT prints numbers only; for text write TITLE Hello"
                                : "there are no quoted strings; TITLE prints the rest of its line as text";
    }
    if (previous == IF && code != LPAREN) {
        return "the IF test needs parentheses: IF (A > B) THEN 100";
    }
    if (previous == THEN && code != NUMBER) {
        return "only a line number may follow THEN: put the statement on a line of its own and give its number";
    }
    if ((previous == GT || previous == LT) && (code == EQ || (previous == LT && code == GT))) {
        const std::string written = model.tokens[context.error - 1].text + error.text;
        const char* opposite = code == GT ? "=" : previous == GT ? "<" : ">";
        return written + " is not a test here (only >, < and = are): A " + written + " B holds when A " + opposite +
               " B does not, so jump with IF (A " + opposite + " B) past a GOTO";
    }
    if (opening == IF && code == GOTO) {
        return "IF jumps with THEN: IF (A > B) THEN 100";
    }
    if (opening == IF && previous == RPAREN && code != THEN) {
        return "the IF test must be followed by THEN and a line number: IF (A > B) THEN 100";
    }
    if (previous == NEXT && code != VARIABLE) {
        return "NEXT needs its loop variable: NEXT I";
    }
    if (opening == VARIABLE && context.error == first + 1 && code != EQ) {
        return keyword_hint(model.tokens[first].text);
    }
    if (begins_statement(code) && in_statement) {
        return "two statements on one line need ':' between them";
    }
    return {};
}

}  // namespace quillet::check
