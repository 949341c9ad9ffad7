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

void visit_filtered_pieces(TextReader& input, const std::function<void(const Piece&)>& visit) {
    // The compiler's pairing rule, piece by piece: a push piece and the
    // piece after it go out of the copy together when that one pops; the
    // partner of a push never starts a pair of its own.
    char first[PairFilter::piece_size];
    char second[PairFilter::piece_size];
    int length = 0;
    for (int count; (count = input.read_line(first, PairFilter::piece_size, &length)) != 0;) {
        Piece piece{std::string_view(first, static_cast<std::size_t>(length)), first[count - 1] == '\n', false};
        if (!PairFilter::holds_push(piece.text)) {
            visit(piece);
            continue;
        }
        int partner_length = 0;
        const int partner_count = input.read_line(second, PairFilter::piece_size, &partner_length);
        if (partner_count == 0) {
            visit(piece);
            break;
        }
        Piece partner{std::string_view(second, static_cast<std::size_t>(partner_length)),
                      second[partner_count - 1] == '\n', false};
        piece.dropped = partner.dropped = PairFilter::holds_pop(partner.text);
        visit(piece);
        visit(partner);
    }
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
    auto visit = [&](const Piece& piece) {
        if (at_line_start) {
            std::string name = label_of_line(piece.text);
            if (!name.empty()) {
                library.labels.push_back({name, line, piece.dropped});
            }
        }
        at_line_start = piece.ends_line;
        if (at_line_start) {
            ++line;
        }
    };
    visit_filtered_pieces(*reader, visit);
    return true;
}

}  // namespace quillet::check
