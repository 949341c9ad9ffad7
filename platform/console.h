// The console side of a run: the standard output for the banner and the
// library announcements, the standard error for every diagnostic.  Fatal
// conditions write their message here and unwind to the entry point as a
// FatalError, which closes the files and ends the run with status 1.
#pragma once

#include <cstdio>
#include <string_view>

namespace quillet {

struct FatalError {};

class Console {
public:
    Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    void out(std::string_view text) const { emit(out_, text); }
    void err(std::string_view text) const { emit(err_, text); }

    // Writes `message` on the standard error and ends the run with status 1.
    [[noreturn]] void fatal(std::string_view message) const {
        err(message);
        throw FatalError{};
    }

private:
    static void emit(std::FILE* stream, std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }

    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace quillet
