// Splitting the source path into drive, directory, base name and extension,
// and joining such parts again: the temporary and assembly files are the
// source's path with another extension.
#pragma once

#include <string>

namespace quillet {

struct PathParts {
    std::string drive;      // a letter and a colon, or empty
    std::string directory;  // with its final separator
    std::string base_name;  // at most 8 characters
    std::string extension;  // dot included, at most 4 characters
};

constexpr std::size_t base_name_limit = 8;
constexpr std::size_t extension_limit = 4;

PathParts split_path(const std::string& path);
std::string merge_path(const PathParts& parts);

}  // namespace quillet
