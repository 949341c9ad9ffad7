// Shared pieces of the fuzz targets: a scratch directory on tmpfs, a model of
// what a whole run must produce, and the checks that hold a run to it.
//
// The model is built from the rules of the run, not from the driver: the
// option scan, the data segment, the push/pop filter and the library copy are
// written out here once more.  Only the code stream itself comes from the
// compiler, by parsing the same source in memory into a memory TextWriter;
// the run's temporary file (left behind by a fatal scanner limit) must equal
// it byte for byte, and the assembly file must be the filter's output of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillet_fuzz {

// The models' own character classes and case folding (a to z only).
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Reports a broken property with the input's context and aborts, so that
// libFuzzer keeps the input as a finding.
[[noreturn]] void property_failed(const char* condition, const char* file, int line, const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                            \
    do {                                                                         \
        if (!(condition)) {                                                      \
            ::quillet_fuzz::property_failed(#condition, __FILE__, __LINE__, detail); \
        }                                                                        \
    } while (false)

// While it lives, the process works in a private directory (on /dev/shm when
// it can), made at the first use and removed when the process ends normally.
// Outside of it the working directory is the caller's, so that libFuzzer
// reads its inputs and corpora where it was told to.
class InScratchDirectory {
public:
    InScratchDirectory();
    ~InScratchDirectory();
    InScratchDirectory(const InScratchDirectory&) = delete;
    InScratchDirectory& operator=(const InScratchDirectory&) = delete;
};

// For LLVMFuzzerInitialize: makes libFuzzer's artifact prefix absolute (the
// working directory at start, when none is given), so that a finding is
// written there even when it strikes inside the scratch directory.
void make_artifact_prefix_absolute(int* argc, char*** argv);

// The directory's regular files, name to bytes.
using DirectoryImage = std::map<std::string, std::string>;
DirectoryImage directory_image();
void empty_directory();
void write_file(const std::string& name, std::string_view bytes);

// What reading `bytes` as a text file yields: carriage returns dropped, a
// Ctrl-Z ends it.
std::string text_mode(std::string_view bytes);

// The bytes the assembly file receives when the file `bytes` is copied
// through the push/pop filter.
std::string filtered_copy(std::string_view bytes);

// `text` with every newline written as CR LF.
std::string crlf(std::string_view text);

// The data segment for the variables (most recent first) and the data origin.
std::string data_segment(const std::vector<std::string>& variables, std::int32_t data_origin);

// The code stream of `source` as the parse writes it (CR LF line ends), the
// messages it reports, whether a fatal condition stopped it, and the
// variables, most recent first.
struct CodeStream {
    std::string code;
    std::string messages;
    bool fatal = false;
    std::vector<std::string> variables;
};
CodeStream parse_in_memory(std::string_view source, const std::string& base_name, std::int32_t code_origin);

// The outcome of the option scan over `words` (word 0 the program's name).
struct OptionOutcome {
    std::int32_t code_origin = 0;
    std::int32_t data_origin = 0;
    std::vector<std::string> libraries;
    std::string out;  // announcements
    std::string err;  // option and library-count messages
};
OptionOutcome scan_options_model(const std::vector<std::string>& words);

// One run of the compiler in this process.
struct RunRecord {
    int status = -1;
    std::string out;
    std::string err;
    DirectoryImage files;
};

// Runs `words` (the source file is always the last word, "P.BAS", written
// with `source`; each of `libraries` is written as L0, L1, ...) twice and
// checks both runs against the model and against each other.
void check_whole_run(std::vector<std::string> words, std::string_view source,
                     const std::vector<std::string_view>& libraries);

// Splits fuzz input at the line "@@": "a\n@@\nb" gives "a" and "b".
std::vector<std::string_view> split_sections(std::string_view data);

}  // namespace quillet_fuzz
