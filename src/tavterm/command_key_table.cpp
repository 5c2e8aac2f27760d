// The command-key table: each key's code, help label and handler.
#include "tavterm/command_key_table.h"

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

// In the help box's order: its columns top to bottom, left to right.
constexpr std::array kRows{
    CommandKey{Ctrl('H'), "Toggle Help & CLS", HelpKey},  // and the Backspace key
    CommandKey{Ctrl('R'), "Receive   to  Disk", ReceiveToDiskCommand},
    CommandKey{Ctrl('T'), "Transmit from Disk", TransmitFromDiskCommand},
    CommandKey{Ctrl('L'), "Toggle Session Log", SessionLogCommand},
    CommandKey{Ctrl('C'), "Close Log-File", CloseLogCommand},  // the 3 is sent
    CommandKey{Ctrl('G'), "Graph 2 x 256 bytes", GraphBlockCommand},
    CommandKey{Ctrl('D'), "Displ 2 x 256 bytes", TableBlockCommand},
    CommandKey{Ctrl('W'), "List defined Words", DefinedWordsCommand},
    CommandKey{Ctrl('F'), "Show File Directory", DirectoryCommand},
    CommandKey{Ctrl('Q'), "QUIT (or ESC)", Quit},
    CommandKey{kEscKey, nullptr, Quit},  // named by ^Q's label
    CommandKey{Ctrl('U'), "TAV Version", TavVersionCommand},
    CommandKey{Ctrl('P'), "Extended Ver", ExtendedVersionCommand},
    CommandKey{Ctrl('V'), "View Memory", ViewMemoryCommand},
    CommandKey{Ctrl('A'), "Addresses", AddressesCommand},
    CommandKey{Ctrl('S'), "SysVariables", SysVariablesCommand},
    CommandKey{kEnterKey, nullptr, EnterKey},  // only starts a new line in the terminal area
};
static_assert(HelpGridFits(kRows),
              "a command key more changes the help box's size: see help_box.h");

}  // namespace

constinit const CommandKeys kCommandKeys{kRows};

}  // namespace tav
