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
#include "syntax_error_lines.h"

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
    const int compiled = captured(
        [&](std::FILE* out, std::FILE* err) { return quillet::run_compiler(2, compile_words, out, err); },
        compiler_err);
    std::string checker_err;
    const int status = captured(
        [&](std::FILE* out, std::FILE* err) { return quillet::check::run_checker(2, check_words, out, err); },
        checker_err);

    FUZZ_CHECK(status == 0 || status == 1, "exit status " + std::to_string(status) + "\n" + checker_err);
    const std::vector<std::int16_t> expected = quillet_test::compiler_syntax_lines(compiler_err);
    const std::vector<std::int16_t> found = quillet_test::checker_syntax_lines(checker_err);
    FUZZ_CHECK(found == expected, "compiler:" + compiler_err + "\nchecker:\n" + checker_err);
    // A compile that reached its end says by its status whether it reported errors.
    FUZZ_CHECK(compiled == 1 || compiled == (compiler_err.empty() ? 0 : 2),
               "compiler status " + std::to_string(compiled) + ":" + compiler_err);
    FUZZ_CHECK(expected.empty() || status == 1, checker_err);
    return 0;
}
