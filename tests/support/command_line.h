// A command line "quillet <words...>" in the argc/argv form the compiler
// takes, with storage that lives as long as the object.
#pragma once

#include <string>
#include <vector>

namespace quillet_test {

class CommandLine {
public:
    explicit CommandLine(const std::vector<std::string>& words) : storage_{"quillet"} {
        storage_.insert(storage_.end(), words.begin(), words.end());
        for (std::string& word : storage_) {
            pointers_.push_back(word.data());
        }
        pointers_.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(storage_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

}  // namespace quillet_test
