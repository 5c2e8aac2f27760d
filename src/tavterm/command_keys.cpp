// The command-key table of the terminal loop: one row per command key, in the order of the help
// box's key list. A key without a row goes to the board like any other key.
#include "tavterm/command_keys.h"

#include <array>

#include "blockview/commands.h"
#include "disk/commands.h"
#include "monitor/commands.h"
#include "session/help_box.h"
#include "session/session.h"
#include "tavterm/quit_session.h"

namespace tav {
namespace {

void HelpKey(Session& s) {
  ToggleHelpBox(s, s.keyText);
}

// Enter is never sent: it only starts a new line in the terminal area.
void EnterKey(Session& s) {
  s.screen.NewLine();
  s.keyText.clear();
}

const std::array kCommandKeys{
    CommandKey{8, "Toggle Help & CLS", HelpKey},                    // ^H and the Backspace key
    CommandKey{18, "Receive   to  Disk", ReceiveToDiskCommand},     // ^R
    CommandKey{20, "Transmit from Disk", TransmitFromDiskCommand},  // ^T
    CommandKey{12, "Toggle Session Log", SessionLogCommand},        // ^L
    CommandKey{3, "Close Log-File", CloseLogCommand},         // ^C: keeps keyText, so the 3 is sent
    CommandKey{7, "Graph 2 x 256 bytes", GraphBlockCommand},  // ^G
    CommandKey{4, "Displ 2 x 256 bytes", TableBlockCommand},  // ^D
    CommandKey{23, "List defined Words", DefinedWordsCommand},  // ^W
    CommandKey{6, "Show File Directory", DirectoryCommand},     // ^F
    CommandKey{17, "QUIT (or ESC)", QuitKey},                   // ^Q
    CommandKey{27, "QUIT (or ESC)", QuitKey},                   // ESC
    CommandKey{21, "TAV Version", TavVersionCommand},           // ^U
    CommandKey{16, "Extended Ver", ExtendedVersionCommand},     // ^P
    CommandKey{22, "View Memory", ViewMemoryCommand},           // ^V
    CommandKey{1, "Addresses", AddressesCommand},               // ^A
    CommandKey{19, "SysVariables", SysVariablesCommand},        // ^S
    CommandKey{13, nullptr, EnterKey},
};

}  // namespace

std::span<const CommandKey> CommandKeys() {
  return kCommandKeys;
}

std::string CommandKeyName(const CommandKey& key) {
  return std::string("^") + static_cast<char>('@' + key.code);
}

const CommandKey* FindCommandKey(const std::string& keyText) {
  if (keyText.size() != 1) return nullptr;  // an extended key is never a command key
  const auto code = static_cast<uint8_t>(keyText[0]);
  for (const CommandKey& k : kCommandKeys) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

}  // namespace tav
