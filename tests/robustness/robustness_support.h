// Shared pieces of the robustness tests: a scratch directory, the compiler
// executable run in it with a deadline (and, when asked, a file-size limit),
// and the fixed texts that every assembly file is made of.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_text.h"

namespace quillet::robustness {

namespace fs = std::filesystem;

// Every run must end well within this, sanitizer builds included.
constexpr double run_deadline_seconds = 20.0;

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quillet-robust-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch directory";
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool exists(const std::string& path) { return fs::exists(path); }

// Names of the entries of `directory`, sorted.
inline std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using quillet_test::crlf;

// The data segment with origin h'0000 for the variables, most recent first.
inline std::string data_segment(const std::vector<std::string>& variables) {
    std::string text = "\n; Start of Basic tokens\n\t.segment\t.memory\n\t.memory\n\t.org\th'0000\n";
    for (const std::string& name : variables) {
        text += "\n" + name + ":\t.rs\t1";
    }
    return crlf(text);
}

// The code stream's first lines for a source of base name `base`, code origin 0.
inline std::string program_header(const std::string& base) {
    return crlf("\n; Compiled basic program: " + base +
                "\n\n\t.code\n\t.org\th'0000\n\nstart:\n\n\tlcall\tbasint\t; call any initialization code\n");
}

inline const std::string closing_directive = "\r\n\t.end\tstart\r\n";

// Compares two texts too long to print: on a difference, shows where they
// part, with a little context from each.
inline void expect_same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return;
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    std::size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << "texts of " << actual.size() << " (actual) and " << expected.size()
                  << " (expected) bytes differ at byte " << at << "\n  actual:   "
                  << testing::PrintToString(actual.substr(std::min(from, actual.size()), 120)) << "\n  expected: "
                  << testing::PrintToString(expected.substr(std::min(from, expected.size()), 120));
}

struct RunResult {
    int status = -1;        // exit status, or -1 when killed by a signal
    int signal = 0;         // the signal that ended the run, if any
    bool timed_out = false;
    double seconds = 0;
    std::string out;
    std::string err;
};

struct RunOptions {
    // RLIMIT_FSIZE in bytes for the run, with SIGXFSZ ignored (as after
    // `trap "" XFSZ; ulimit -f N`), so that a write past it fails instead
    // of ending the process; 0 means no limit.
    rlim_t file_size_limit = 0;
};

// Runs the compiler executable with `args` (without the program name) in
// `directory`, its output and errors captured, killed at the deadline.
inline RunResult run_quillet(const std::vector<std::string>& args, const fs::path& directory,
                             RunOptions options = {}) {
    RunResult result;
    ScratchDirectory capture;
    const std::string out_path = capture / "stdout";
    const std::string err_path = capture / "stderr";
    std::vector<std::string> words{QUILLET_EXECUTABLE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        if (options.file_size_limit != 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(child, 0) << "fork failed";
    int wait_status = 0;
    for (;;) {
        pid_t done = waitpid(child, &wait_status, WNOHANG);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (done == child) {
            break;
        }
        if (result.seconds > run_deadline_seconds) {
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
    }
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// A run that ended by itself, in time, with `status`.
inline void expect_clean_end(const RunResult& run, int status) {
    EXPECT_FALSE(run.timed_out) << "still running after " << run_deadline_seconds << " s";
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "; errors: " << run.err;
    EXPECT_EQ(run.status, status) << "errors: " << run.err;
}

}  // namespace quillet::robustness
