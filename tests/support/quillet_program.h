// The quillet program as the tests that run it see it: by default the
// executable of this build; with QUILLET_TEST_COMMAND set, that shell command
// instead (such as a Windows build under wine), and QUILLET_TEST_SYSTEM=windows
// says it is a Windows program.  Command lines in the tests are written with
// '-' as the switch character and turned into the program's own with
// `switched`, so that one table of cases serves both.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quillet_test {

// A word quoted for the shell.
inline std::string shell_word(std::string_view word) {
    std::string quoted(1, '\'');
    for (char c : word) {
        if (c == '\'') {
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

struct QuilletProgram {
    std::string command;  // shell text that starts the program
    bool windows = false;
    char switch_character = '-';
};

inline const QuilletProgram& quillet_program() {
    static const QuilletProgram program = [] {
        QuilletProgram p;
        const char* command = std::getenv("QUILLET_TEST_COMMAND");
        p.command = command != nullptr && *command != '\0' ? std::string(command) : shell_word(QUILLET_EXECUTABLE);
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

struct ProgramRun {
    int status = -1;  // -1: the program did not end normally
    std::string out;
    std::string err;
};

inline std::string read_whole_file(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
            text.append(block, got);
        }
        std::fclose(file);
    }
    return text;
}

// Runs the program in `directory` on the command line "quillet <words...>",
// its console caught in two files there; a run that hangs is stopped.
inline ProgramRun run_program(const std::string& directory, const std::vector<std::string>& words) {
    const std::string out = directory + "/console.out";
    const std::string err = directory + "/console.err";
    // Built by appending: GCC 12 misreads some chains of string + (restrict).
    std::string command = "cd ";
    command.append(shell_word(directory)).append(" && timeout 120 ").append(quillet_program().command);
    for (const std::string& word : words) {
        command.append(" ").append(shell_word(word));
    }
    command.append(" >").append(shell_word(out)).append(" 2>").append(shell_word(err)).append(" </dev/null");
    ProgramRun run;
    const int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw)) {
        run.status = WEXITSTATUS(raw);
    }
    run.out = read_whole_file(out);
    run.err = read_whole_file(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

}  // namespace quillet_test
