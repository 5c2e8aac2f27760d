// A command key's row: its code, its help label and its handler. The table of the rows is the
// program's (tavterm/command_key_table.h); the session holds it, the terminal loop's dispatch
// runs a row's handler and the help box lists the labels in the table's order. A key without a
// row goes to the board like any other key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tav {

struct Session;

// The code the keyboard reads for Ctrl and a letter: Ctrl('R') is 18.
constexpr uint8_t Ctrl(char letter) {
  return static_cast<uint8_t>(letter & 0x1f);
}
inline constexpr uint8_t kEscKey = 27;
inline constexpr uint8_t kEnterKey = 13;

// Handles the key; tells whether the key then goes to the board (and its local echo).
using KeyHandler = bool (*)(Session&);

struct CommandKey {
  uint8_t code;
  const char* label;  // the help box's label, or nullptr for a key the box does not list
  KeyHandler handler;
};

// The rows in the help box's order: its columns top to bottom, left to right.
using CommandKeys = std::span<const CommandKey>;

// How many keys the help box lists.
constexpr size_t HelpKeyCount(CommandKeys keys) {
  size_t n = 0;
  for (const CommandKey& k : keys) n += k.label != nullptr;
  return n;
}

// The key as the help box names it: "^" and the letter ("^P").
std::string CommandKeyName(const CommandKey& key);
// The row of `keys` for an ordinary key's code, or nullptr. An extended key never matches.
const CommandKey* FindCommandKey(CommandKeys keys, const std::string& keyText);

}  // namespace tav
