/*
 * Digits are built backwards from buffer_end by repeated division, so zero still yields one digit
 * before padding to width.
 */
#include "format.h"

namespace quillet {

char* format_digits(unsigned long long value, unsigned base, int width, char* buffer_end) {
    char* first = buffer_end;
    do {
        *--first = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (buffer_end - first < width) {
        *--first = '0';
    }
    return first;
}

}  // namespace quillet
