// The command keys of the terminal loop: code, help label and handler, in one table. The
// dispatch and nothing else reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tav {

struct Session;

struct CommandKey {
  uint8_t code;
  const char* help;           // the help box label, or nullptr (Enter)
  void (*handler)(Session&);  // handles the key; empties keyText when the key must not be sent
};

std::span<const CommandKey> CommandKeys();
// The key as the help box names it: "^" and the letter ("^P").
std::string CommandKeyName(const CommandKey& key);
// The row for an ordinary key's code, or nullptr. An extended key never matches.
const CommandKey* FindCommandKey(const std::string& keyText);

}  // namespace tav
