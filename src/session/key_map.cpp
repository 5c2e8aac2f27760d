// The bytes of a key in each key map.
#include "session/key_map.h"

#include "model/pc_keys.h"

namespace tav {

std::string BoardBytes(const KeyMap& map, std::string_view key) {
  if (!map.terminal) return std::string(key);
  if (key == "\x08") return map.backspace;
  if (key == "\r") return map.enter;
  if (key.size() == 2 && key[0] == '\0') return TerminalSequence(key);
  return std::string(key);
}

}  // namespace tav
