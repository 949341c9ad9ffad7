// A whole run with fuzzed options and library files.  The input is split at
// lines "@@": the first part holds the command-line words, one per line; the
// last part is the source; the parts between are the library files L0 to L3.
// The source file P.BAS is always the last word.  Words never hold a '/', so
// every name they give stays inside the scratch directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr std::size_t max_words = 12;
constexpr std::size_t max_libraries = 4;

std::vector<std::string> command_words(std::string_view text) {
    std::vector<std::string> words;
    while (words.size() < max_words) {
        std::size_t end = text.find('\n');
        std::string word(text.substr(0, end));
        // A command-line word is a C string.
        word = word.substr(0, word.find('\0'));
        for (char& c : word) {
            if (c == '/') {
                c = '_';
            }
        }
        words.push_back(word);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quillet_fuzz::make_artifact_prefix_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sections = quillet_fuzz::split_sections(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> words = command_words(sections.front());
    std::vector<std::string_view> libraries;
    for (std::size_t i = 1; i + 1 < sections.size() && libraries.size() < max_libraries; ++i) {
        libraries.push_back(sections[i]);
    }
    std::string_view source = sections.size() >= 2 ? sections.back() : std::string_view();
    quillet_fuzz::check_whole_run(std::move(words), source, libraries);
    return 0;
}
