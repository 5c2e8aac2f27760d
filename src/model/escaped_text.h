// Text from outside (device names, file names, a server's words) made safe to print on a
// terminal: control characters written as escapes instead of being obeyed.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// ESC as \e, BEL as \a, every other C0 control and DEL as \xNN, a backslash as itself; a byte
// from 0x80 up as \xNN unless it is part of a valid UTF-8 character that is no C1 control (those
// are kept as they are).
std::string EscapeControls(std::string_view text);

}  // namespace tav
