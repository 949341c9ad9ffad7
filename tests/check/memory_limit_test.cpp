// quillet-check under a limit on its address space (as `ulimit -v` sets it):
// running out of memory anywhere ends the run with the one message and
// status 2, never a signal; and a large source needs no more memory than a
// small one, since the checker keeps names, lines and findings, not the text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "scratch_files.h"

namespace quillet_test {
namespace {

struct LimitedRun {
    int status = -1;
    int signal = 0;
    bool timed_out = false;
    std::string err;
};

// Runs the checker on `program` in the current directory with its address
// space limited to `megabytes`.
LimitedRun run_limited(const std::string& program, rlim_t megabytes) {
    const std::string err_path = "stderr";
    pid_t child = fork();
    if (child == 0) {
        struct rlimit limit {megabytes << 20, megabytes << 20};
        std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        if (err == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(127);
        }
        execl(QUILLET_CHECK_EXECUTABLE, "quillet-check", program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    LimitedRun run;
    const auto started = std::chrono::steady_clock::now();
    int wait_status = 0;
    while (waitpid(child, &wait_status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    run.err = read_bytes(err_path);
    return run;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

class MemoryLimitTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        if (sanitized()) {
            GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
        }
    }
};

// 40,000 names, each read and never given a value: one warning each, so the
// checker must remember every name and every finding (and one more warning:
// the code of so many reads passes 64 KB).
std::string program_of_many_names() {
    std::string program;
    int name = 0;
    for (int line = 1; line <= 400; ++line) {
        program += std::to_string(line) + " X = V" + std::to_string(name++);
        for (int more = 1; more < 100; ++more) {
            program += " + V" + std::to_string(name++);
        }
        program += "\n";
    }
    return program + "401 GOTO 401\n";
}

TEST_F(MemoryLimitTest, RunningOutOfMemoryAnywhereIsTheCleanMessage) {
    write_bytes("NAMES.BAS", program_of_many_names());
    const std::string message = "quillet-check: out of memory\n";
    int out_of_memory = 0;
    int completed = 0;
    for (rlim_t megabytes = 6; megabytes <= 60; megabytes += 3) {
        SCOPED_TRACE("limit " + std::to_string(megabytes) + " MB");
        const LimitedRun run = run_limited("NAMES.BAS", megabytes);
        ASSERT_FALSE(run.timed_out);
        ASSERT_EQ(run.signal, 0) << run.err.substr(0, 500);
        if (run.status == 2) {
            ++out_of_memory;
            ASSERT_GE(run.err.size(), message.size());
            EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
        } else {
            ++completed;
            ASSERT_EQ(run.status, 0) << run.err.substr(0, 500);
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 40001);
        }
    }
    // The limits reach from too little memory to enough.
    EXPECT_GT(out_of_memory, 0);
    EXPECT_GT(completed, 0);
}

TEST_F(MemoryLimitTest, ALargeSourceIsCheckedInAFewMegabytes) {
    // 10 MB of long lines, checked under a limit that does not hold its text:
    // remarks that the scanner reads as raw text, and statements whose
    // expressions span many tokens.
    std::string remark = " REM";
    while (remark.size() < 10000) {
        remark += " (Y * 3 - MEM[0:7]) : PRINT \"no\"";
    }
    std::string program = "1 X = Y + (Y * 3 - MEM[0:7]) + (Y * 3 - MEM[0:7]) + (Y * 3 - MEM[0:7])\n";
    int number = 2;
    for (; program.size() < (10u << 20); ++number) {
        program += std::to_string(number) + remark + "\n";
    }
    write_bytes("LARGE.BAS", program + std::to_string(number) + " GOTO 7\n");
    const LimitedRun run = run_limited("LARGE.BAS", 12);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "LARGE.BAS:1: warning: line 1: Y is read but never given a value (by an assignment, READ "
                       "or FOR): external memory does not start at zero\n");
}

}  // namespace
}  // namespace quillet_test
