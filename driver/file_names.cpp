/*
 * Cuts a path into its parts and joins parts into a path again. The cuts follow a fixed order,
 * each removing what it took: the directory goes before the dot is looked for, so a dot in a
 * directory name never starts the extension. Truncation makes the round trip lossy.
 */
#include "file_names.h"

namespace quillet {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

PathParts split_path(const std::string& path) {
    PathParts parts;
    std::size_t at = path.find_first_not_of(' ');
    std::string rest = at == std::string::npos ? std::string() : path.substr(at);
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    std::size_t last_separator = rest.find_last_of("\\/");
    if (last_separator != std::string::npos) {
        parts.directory = rest.substr(0, last_separator + 1);
        rest.erase(0, last_separator + 1);
    }
    std::size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        // Overlong names are cut: "longfilename.basic" gives "longfile" and ".bas".
        parts.extension = rest.substr(dot, extension_limit);
        rest.erase(dot);
    }
    parts.base_name = rest.substr(0, base_name_limit);
    return parts;
}

std::string merge_path(const PathParts& parts) {
    std::string path;
    if (!parts.drive.empty()) {
        path += parts.drive[0];
        path += ':';
    }
    if (!parts.directory.empty()) {
        path += parts.directory;
        // A directory given without its final separator gets one here.
        if (!is_separator(parts.directory.back())) {
            path += '\\';
        }
    }
    path += parts.base_name;
    path += parts.extension;
    return path;
}

}  // namespace quillet
