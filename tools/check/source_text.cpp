/*
 * Loads a whole source through TextReader and notes where its lines start, so that a position's
 * line is a binary search.
 */
#include "source_text.h"

#include <algorithm>
#include <memory>

#include "text_file.h"

namespace quillet::check {

namespace {

void read_all(TextReader& reader, SourceText& source) {
    char block[1 << 14];
    for (int got; (got = reader.read_block(block, static_cast<int>(sizeof block))) != 0;) {
        source.text.append(block, static_cast<std::size_t>(got));
    }
    // Adds to the initial 0 and scans from the beginning, so `source` must come in fresh.
    for (std::size_t i = 0; i < source.text.size(); ++i) {
        if (source.text[i] == '\n') {
            source.line_starts.push_back(i + 1);
        }
    }
}

}  // namespace

int SourceText::physical_line(std::size_t offset) const {
    auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    return static_cast<int>(after - line_starts.begin());
}

bool read_source_text(const char* path, SourceText& source) {
    std::unique_ptr<TextReader> reader(TextReader::open(path));
    if (!reader) {
        return false;
    }
    read_all(*reader, source);
    return true;
}

SourceText source_from_memory(std::string bytes) {
    SourceText source;
    TextReader reader(bytes);
    read_all(reader, source);
    return source;
}

}  // namespace quillet::check
