#include "library_scan.h"

#include <memory>
#include <string_view>

#include "output_filter.h"
#include "text_file.h"

namespace quillet::check {

namespace {

bool is_label_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '$'; }
bool is_label_char(char c) { return is_label_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::string label_of_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    if (i == line.size() || !is_label_start(line[i])) {
        return {};
    }
    std::size_t start = i;
    while (i < line.size() && is_label_char(line[i])) {
        ++i;
    }
    if (i == line.size() || line[i] != ':') {
        return {};
    }
    return std::string(line.substr(start, i - start));
}

bool scan_library(const std::string& path, Library& library) {
    std::unique_ptr<TextReader> reader(TextReader::open(path.c_str()));
    if (!reader) {
        return false;
    }
    library.path = path;
    int line = 1;
    bool at_line_start = true;
    // Pieces come in order; a line longer than a piece goes on in the next.
    auto visit = [&](std::string_view piece, bool filtered_out) {
        if (at_line_start) {
            std::string name = label_of_line(piece);
            if (!name.empty()) {
                library.labels.push_back({name, line, filtered_out});
            }
        }
        at_line_start = !piece.empty() && piece.back() == '\n';
        if (at_line_start) {
            ++line;
        }
    };
    // The compiler's pairing rule, piece by piece: a push piece and the
    // piece after it go out of the copy together when that one pops; the
    // partner of a push never starts a pair of its own.
    char first[PairFilter::piece_size];
    char second[PairFilter::piece_size];
    int length = 0;
    while (reader->read_line(first, PairFilter::piece_size, &length) != 0) {
        std::string_view piece(first, static_cast<std::size_t>(length));
        if (!PairFilter::holds_push(piece)) {
            visit(piece, false);
            continue;
        }
        int partner_length = 0;
        if (reader->read_line(second, PairFilter::piece_size, &partner_length) == 0) {
            visit(piece, false);
            break;
        }
        std::string_view partner(second, static_cast<std::size_t>(partner_length));
        const bool pair = PairFilter::holds_pop(partner);
        visit(piece, pair);
        visit(partner, pair);
    }
    return true;
}

}  // namespace quillet::check
