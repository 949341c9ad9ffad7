// The character that introduces command-line options.  DOS reports it through
// its switch-character call (normally '/'); POSIX systems have no such setting
// and use '-' by convention.
#pragma once

namespace quillet {

char system_switch_character();

}  // namespace quillet
