// Helpers for tests that touch real files: a scratch directory that is the
// working directory for one test, whole-file reads and writes, and stdio
// streams whose contents a test can read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "test_text.h"

namespace quillet_test {

namespace fs = std::filesystem;

inline void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory, made the working directory while the test runs, so
// that the tests can use short relative names such as P.BAS.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillet-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        saved_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }

    void TearDown() override {
        fs::current_path(saved_cwd_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;

private:
    fs::path saved_cwd_;
};

// A stdio stream backed by an anonymous temporary file.
class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* get() const { return file_; }

    // Everything written so far.
    std::string text() const {
        std::fflush(file_);
        long end = std::ftell(file_);
        std::string out(static_cast<std::size_t>(end < 0 ? 0 : end), '\0');
        std::rewind(file_);
        std::size_t got = std::fread(out.data(), 1, out.size(), file_);
        out.resize(got);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    std::FILE* file_;
};

}  // namespace quillet_test
