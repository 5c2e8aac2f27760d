// Text from outside (device names, file names, a server's words) made safe to print on a
// terminal: control characters written as escapes instead of being obeyed.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// ESC as \e, BEL as \a, every other C0 control and DEL as \xNN, a backslash as itself; all other
// bytes (UTF-8 included) are kept as they are.
std::string EscapeControls(std::string_view text);

}  // namespace tav
