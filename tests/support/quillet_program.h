// The quillet program as the tests that run it see it: by default the
// executable of this build; else QUILLET_TEST_EXECUTABLE, started through
// QUILLET_TEST_LAUNCHER when that is set (a Windows build under wine, say),
// and QUILLET_TEST_SYSTEM=windows says it is a Windows program.  Command
// lines in the tests are written with '-' as the switch character and turned
// into the program's own with `switched`, so that one table of cases serves
// both.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quillet_test {

struct QuilletProgram {
    std::vector<std::string> command;  // the words that start the program
    bool windows = false;
    char switch_character = '-';
};

inline const QuilletProgram& quillet_program() {
    static const QuilletProgram program = [] {
        QuilletProgram p;
        const char* launcher = std::getenv("QUILLET_TEST_LAUNCHER");
        if (launcher != nullptr && *launcher != '\0') {
            p.command.push_back(launcher);
        }
        const char* executable = std::getenv("QUILLET_TEST_EXECUTABLE");
        p.command.push_back(executable != nullptr && *executable != '\0' ? executable : QUILLET_EXECUTABLE);
        const char* system = std::getenv("QUILLET_TEST_SYSTEM");
        p.windows = system != nullptr && std::string_view(system) == "windows";
        p.switch_character = p.windows ? '/' : '-';
        return p;
    }();
    return program;
}

// A word written with '-' as the switch character, for a program whose
// switch character is `switch_character`: with '/', the two trade places.
inline std::string switched(std::string word, char switch_character) {
    if (switch_character == '/') {
        for (char& c : word) {
            c = c == '-' ? '/' : c == '/' ? '-' : c;
        }
    }
    return word;
}

inline std::vector<std::string> switched(std::vector<std::string> words, char switch_character) {
    for (std::string& word : words) {
        word = switched(word, switch_character);
    }
    return words;
}

// Console text as the program writes it: a Windows program's console
// streams are in text mode, so each newline arrives as CR LF.
inline std::string console_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' && quillet_program().windows) {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

// The other way round: console text with plain newlines.
inline std::string plain_newlines(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(quillet_program().windows && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Where the program finds the file it is given as `path`: a Windows
// program under wine sees this system's files on drive Z:, with either
// separator.
inline std::string file_on_disk(std::string path) {
    if (!quillet_program().windows) {
        return path;
    }
    if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
        path.erase(0, 2);
    }
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

}  // namespace quillet_test
