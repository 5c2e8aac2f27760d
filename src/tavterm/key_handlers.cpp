// The handlers of the command keys, one row per row of the command-key table.
#include "tavterm/key_handlers.h"

#include <array>

#include "blockview/commands.h"
#include "disk/commands.h"
#include "monitor/commands.h"
#include "session/help_box.h"
#include "session/session.h"
#include "tavterm/quit_session.h"

namespace tav {
namespace {

bool HelpKey(Session& s) {
  ToggleHelpBox(s, s.keyText);
  return false;
}

// Enter is never sent: it only starts a new line in the terminal area.
bool EnterKey(Session& s) {
  s.screen.NewLine();
  return false;
}

// ^Q and ESC: QuitKey never returns, it unwinds the session. In the terminal's key map ^Q asks
// first, and an answer other than y sends nothing.
bool Quit(Session& s) {
  if (s.keyMap.terminal && !QuitConfirmed(s)) return false;
  QuitKey(s);
}

struct KeyBinding {
  uint8_t code;
  KeyHandler handler;
};

constexpr std::array kKeyHandlers{
    KeyBinding{Ctrl('H'), HelpKey},
    KeyBinding{Ctrl('R'), ReceiveToDiskCommand},
    KeyBinding{Ctrl('T'), TransmitFromDiskCommand},
    KeyBinding{Ctrl('L'), SessionLogCommand},
    KeyBinding{Ctrl('C'), CloseLogCommand},  // the 3 is sent
    KeyBinding{Ctrl('G'), GraphBlockCommand},
    KeyBinding{Ctrl('D'), TableBlockCommand},
    KeyBinding{Ctrl('W'), DefinedWordsCommand},
    KeyBinding{Ctrl('F'), DirectoryCommand},
    KeyBinding{Ctrl('Q'), Quit},
    KeyBinding{kEscKey, Quit},
    KeyBinding{Ctrl('U'), TavVersionCommand},
    KeyBinding{Ctrl('P'), ExtendedVersionCommand},
    KeyBinding{Ctrl('V'), ViewMemoryCommand},
    KeyBinding{Ctrl('A'), AddressesCommand},
    KeyBinding{Ctrl('S'), SysVariablesCommand},
    KeyBinding{kEnterKey, EnterKey},
};

// Every row of the table has its handler, in the table's order, and no handler is left over.
constexpr bool BoundInOrder() {
  if (kKeyHandlers.size() != kCommandKeys.size()) return false;
  for (size_t i = 0; i < kCommandKeys.size(); ++i) {
    if (kKeyHandlers[i].code != kCommandKeys[i].code) return false;
  }
  return true;
}

}  // namespace

KeyHandler HandlerOf(const CommandKey& key) {
  static_assert(BoundInOrder(), "each command key needs its handler, in the table's order");
  return kKeyHandlers[static_cast<size_t>(&key - kCommandKeys.data())].handler;
}

}  // namespace tav
