// The command-key rows' look-ups.
#include "session/command_keys.h"

namespace tav {

std::string CommandKeyName(const CommandKey& key) {
  return std::string("^") + static_cast<char>('@' + key.code);
}

const CommandKey* FindCommandKey(CommandKeys keys, const std::string& keyText) {
  if (keyText.size() != 1) return nullptr;  // an extended key is never a command key
  const auto code = static_cast<uint8_t>(keyText[0]);
  for (const CommandKey& k : keys) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

}  // namespace tav
