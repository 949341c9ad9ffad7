/*
 * The platform macros fix the answer when compiling: '/' or '-'.
 */
#include "switch_character.h"

namespace quillet {

char system_switch_character() {
#if defined(_WIN32) || defined(__MSDOS__)
    return '/';
#else
    return '-';
#endif
}

}  // namespace quillet
