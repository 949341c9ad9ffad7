// A sound lower bound of the size of the program's code, read from the
// assembly text the compiler's code generator writes: each instruction counts
// the fewest bytes its mnemonic and operands can take (push and pop none,
// since the compiler's filter may drop a pair), each .db and .dw its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text_file.h"

namespace quillet::check {

class CodeSize final : public TextSink {
public:
    void take(std::string_view bytes) override;

    // Bytes of code from address 0 up to what was taken so far, at least.
    std::int64_t at_least() const { return origin_ + bytes_; }
    // False once the code moves its own origin or segment (an ASM line can):
    // the count then says nothing about where the code ends.
    bool known() const { return known_; }

    // Counts no more: the size is not wanted any longer.
    void stop() { known_ = false; }

    // The fewest bytes one line of assembly takes.
    static int line_bytes(std::string_view line);

private:
    void line(std::string_view text);

    std::string partial_;  // a line not yet ended
    bool in_code_ = false;
    bool known_ = true;
    std::int64_t origin_ = 0;
    std::int64_t bytes_ = 0;
};

}  // namespace quillet::check
