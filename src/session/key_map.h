// The key maps: the PC's (every key as the PC keyboard gives it, Backspace the help key, ESC
// quits, Enter only a new line) and the terminal's, for Linux habits (`--keys=terminal`).
#pragma once

#include <string>
#include <string_view>

namespace tav {

struct KeyMap {
  bool terminal = false;
  // In the terminal's map: what Backspace and Enter send.
  std::string backspace = "\x7f";
  std::string enter = "\r";
};

// The prefix key: the key after it goes to the board whatever it is bound to.
inline constexpr char kPrefixKey = 0x1d;  // Ctrl-]

// The bytes `key` sends to the board as an ordinary key of the map (bound to no command): in
// the PC's map the key itself; in the terminal's, Backspace and Enter as chosen and the
// extended keys as a VT100/xterm terminal sends them.
std::string BoardBytes(const KeyMap& map, std::string_view key);

}  // namespace tav
