// quillet-check on an arbitrary source file: it never crashes, exits with 0,
// 1 or 2 (never 2 for a file it can read), and reports a syntax error for
// exactly the lines the compiler reports one for, one message each.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check_run.h"
#include "compiler.h"
#include "fuzz_support.h"

namespace {

std::string contents(std::FILE* file) {
    std::string text;
    std::fflush(file);
    std::rewind(file);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) != 0;) {
        text.append(block, got);
    }
    return text;
}

// Runs `run` with captured streams; returns the exit status and the standard error.
template <class Run>
int captured(Run run, std::string& err) {
    std::FILE* out_file = std::tmpfile();
    std::FILE* err_file = std::tmpfile();
    if (out_file == nullptr || err_file == nullptr) {
        std::perror("tmpfile");
        std::abort();
    }
    const int status = run(out_file, err_file);
    err = contents(err_file);
    std::fclose(out_file);
    std::fclose(err_file);
    return status;
}

// The line numbers written between `before` and `after` in `text`, in order,
// as 16-bit values: the compiler writes them so, and the checker in the
// source's digits, which wrap the same way.
std::vector<std::int16_t> numbers_between(const std::string& text, const std::string& before,
                                          const std::string& after) {
    std::vector<std::int16_t> numbers;
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        std::size_t i = at + before.size();
        const bool negative = i < text.size() && text[i] == '-';
        i += negative ? 1 : 0;
        std::uint16_t value = 0;
        const std::size_t digits = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = static_cast<std::uint16_t>(value * 10 + (text[i] - '0'));
        }
        if (i > digits && text.compare(i, after.size(), after) == 0) {
            numbers.push_back(static_cast<std::int16_t>(negative ? -value : value));
        }
    }
    return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quillet_fuzz::make_artifact_prefix_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quillet_fuzz::InScratchDirectory scratch;
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    quillet_fuzz::empty_directory();
    quillet_fuzz::write_file("P.BAS", source);
    char program[] = "P.BAS";
    char compiler_name[] = "quillet";
    char checker_name[] = "quillet-check";
    char* compile_words[] = {compiler_name, program, nullptr};
    char* check_words[] = {checker_name, program, nullptr};

    std::string compiler_err;
    captured([&](std::FILE* out, std::FILE* err) { return quillet::run_compiler(2, compile_words, out, err); },
             compiler_err);
    std::string checker_err;
    const int status = captured(
        [&](std::FILE* out, std::FILE* err) { return quillet::check::run_checker(2, check_words, out, err); },
        checker_err);

    FUZZ_CHECK(status == 0 || status == 1, "exit status " + std::to_string(status) + "\n" + checker_err);
    const std::vector<std::int16_t> expected = numbers_between(compiler_err, "Line number ", ": parse error");
    const std::vector<std::int16_t> found = numbers_between(checker_err, ": error: line ", ": syntax error");
    FUZZ_CHECK(found == expected, "compiler:" + compiler_err + "\nchecker:\n" + checker_err);
    FUZZ_CHECK(expected.empty() || status == 1, checker_err);
    return 0;
}
