/*
 * Joins the scanner's raw stretches into one string, possibly empty.
 */
#include "raw_text.h"

namespace quillet {

std::string read_raw_text(Scanner& scanner, std::string_view ends) {
    std::string text;
    read_raw_stretches(scanner, ends, text);
    return text;
}

}  // namespace quillet
