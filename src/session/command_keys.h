// The command keys: code and help label of each, in the order of the help box's key list. The
// help box is laid out from this table and the terminal loop's dispatch binds a handler to each
// row (tavterm/key_handlers.cpp); a key without a row goes to the board like any other key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tav {

// The code the keyboard reads for Ctrl and a letter: Ctrl('R') is 18.
constexpr uint8_t Ctrl(char letter) {
  return static_cast<uint8_t>(letter & 0x1f);
}
inline constexpr uint8_t kEscKey = 27;
inline constexpr uint8_t kEnterKey = 13;

struct CommandKey {
  uint8_t code;
  const char* help;  // the help box label, or nullptr for a key the box does not list
};

// In the help box's order: its columns top to bottom, left to right.
inline constexpr std::array kCommandKeys{
    CommandKey{Ctrl('H'), "Toggle Help & CLS"},  // and the Backspace key
    CommandKey{Ctrl('R'), "Receive   to  Disk"},
    CommandKey{Ctrl('T'), "Transmit from Disk"},
    CommandKey{Ctrl('L'), "Toggle Session Log"},
    CommandKey{Ctrl('C'), "Close Log-File"},
    CommandKey{Ctrl('G'), "Graph 2 x 256 bytes"},
    CommandKey{Ctrl('D'), "Displ 2 x 256 bytes"},
    CommandKey{Ctrl('W'), "List defined Words"},
    CommandKey{Ctrl('F'), "Show File Directory"},
    CommandKey{Ctrl('Q'), "QUIT (or ESC)"},
    CommandKey{kEscKey, nullptr},  // named by ^Q's label
    CommandKey{Ctrl('U'), "TAV Version"},
    CommandKey{Ctrl('P'), "Extended Ver"},
    CommandKey{Ctrl('V'), "View Memory"},
    CommandKey{Ctrl('A'), "Addresses"},
    CommandKey{Ctrl('S'), "SysVariables"},
    CommandKey{kEnterKey, nullptr},  // only starts a new line in the terminal area
};

// How many keys the help box lists.
constexpr size_t HelpKeyCount() {
  size_t n = 0;
  for (const CommandKey& k : kCommandKeys) n += k.help != nullptr;
  return n;
}

// The key as the help box names it: "^" and the letter ("^P").
std::string CommandKeyName(const CommandKey& key);
// The row for an ordinary key's code, or nullptr. An extended key never matches.
const CommandKey* FindCommandKey(const std::string& keyText);

}  // namespace tav
