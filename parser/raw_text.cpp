#include "raw_text.h"

namespace quillet {

std::string read_raw_text(Scanner& scanner, std::string_view ends) {
    std::string text;
    for (;;) {
        std::int16_t c = raw_input_char(scanner);
        if (c == end_of_input) {
            break;
        }
        if (ends.find(static_cast<char>(c)) != std::string_view::npos) {
            push_back_char(scanner, static_cast<char>(c));
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace quillet
