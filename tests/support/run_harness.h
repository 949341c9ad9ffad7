// Whole compiler runs, in-process or as the executable in a directory of
// its own, and the fixed pieces of an assembly file from which the tests put
// their expected files together.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_line.h"
#include "compiler.h"
#include "quillet_program.h"
#include "scratch_files.h"

namespace quillet_test {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the compiler on the command line "quillet <words...>".
inline RunResult run_quillet(const std::vector<std::string>& words) {
    CommandLine command_line(words);
    CapturedStream out;
    CapturedStream err;
    int status = quillet::run_compiler(command_line.argc(), command_line.argv(), out.get(), err.get());
    return {status, out.text(), err.text()};
}

// Every run of the executable must end well within this, sanitizer builds included.
constexpr double run_deadline_seconds = 20.0;

struct ProcessResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;   // the signal that ended the run, if any
    bool timed_out = false;
    double seconds = 0;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    // RLIMIT_FSIZE in bytes for the run, with SIGXFSZ ignored (as after
    // `trap "" XFSZ; ulimit -f N`), so that a write past it fails instead
    // of ending the process; 0 means no limit.
    rlim_t file_size_limit = 0;
};

// Runs the compiler executable (quillet_program.h) with `args` (without the
// program name) in `directory`, its output and errors captured, killed at the
// deadline.
inline ProcessResult run_executable(const std::vector<std::string>& args, const fs::path& directory,
                                    ProcessOptions options = {}) {
    ProcessResult result;
    ScratchDirectory capture;
    const std::string out_path = capture / "stdout";
    const std::string err_path = capture / "stderr";
    std::vector<std::string> words = quillet_program().command;
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        if (options.file_size_limit != 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
        execvp(argv[0], argv.data());  // a launcher such as wine is looked up on PATH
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
    result.out = read_bytes(out_path);
    result.err = read_bytes(err_path);
    return result;
}

// A run that ended by itself, in time, with `status`.
inline void expect_clean_end(const ProcessResult& run, int status) {
    EXPECT_FALSE(run.timed_out) << "still running after " << run_deadline_seconds << " s";
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "; errors: " << run.err;
    EXPECT_EQ(run.status, status) << "errors: " << run.err;
}

constexpr std::string_view banner = "Quillet Version 1.2\n";

// The data segment: `origin` is the hexadecimal text after h', `names` the
// variable lines in the order they stand in the file.
inline std::string data_segment(std::string_view origin, const std::vector<std::string>& names = {}) {
    std::string text = "\n; Start of Basic tokens\n\t.segment\t.memory\n\t.memory\n\t.org\th'";
    text.append(origin);
    text += "\n";
    for (const std::string& name : names) {
        text += "\n" + name + ":\t.rs\t1";
    }
    return text;
}

inline std::string program_header(std::string_view base_name, std::string_view origin = "0000") {
    std::string text = "\n; Compiled basic program: ";
    text.append(base_name);
    text += "\n\n\t.code\n\t.org\th'";
    text.append(origin);
    text += "\n\nstart:\n\n\tlcall\tbasint\t; call any initialization code\n";
    return text;
}

constexpr std::string_view end_marker = "\n\t; ======= end of program =======\n";
constexpr std::string_view closing_directive = "\n\t.end\tstart\n";

// The code of the one-line program "10 END".
inline std::string end_program_code() { return ".L10:\n" + std::string(end_marker); }

}  // namespace quillet_test
