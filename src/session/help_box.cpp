// The help box.
#include "session/help_box.h"

#include <cstdlib>

#include "model/cp437.h"
#include "session/session.h"

namespace tav {
namespace {

// Seven rows of three texts; each row fills the 80 columns exactly.
constexpr const char* kHelpTexts[21] = {
    " ╔════╤════════════════════╗", " ╔════╤═════════════════════╗", " ╔════╤══════════════╗ ",
    " ║ ^H │ Toggle Help & CLS  ║", " ║ ^G │ Graph 2 x 256 bytes ║", " ║ ^U │ TAV Version  ║ ",
    " ║ ^R │ Receive   to  Disk ║", " ║ ^D │ Displ 2 x 256 bytes ║", " ║ ^P │ Extended Ver ║ ",
    " ║ ^T │ Transmit from Disk ║", " ║ ^W │ List defined Words  ║", " ║ ^V │ View Memory  ║ ",
    " ║ ^L │ Toggle Session Log ║", " ║ ^F │ Show File Directory ║", " ║ ^A │ Addresses    ║ ",
    " ║ ^C │ Close Log-File     ║", " ║ ^Q │ QUIT (or ESC)       ║", " ║ ^S │ SysVariables ║ ",
    " ╚════╧════════════════════╝", " ╚════╧═════════════════════╝", " ╚════╧══════════════╝ ",
};

}  // namespace

void ToggleHelpBox(Session& s, std::string& keyText) {
  keyText.clear();
  TextScreen& t = s.screen;
  t.SetWindow(2, 24);
  t.Clear();
  int16_t& hidden = s.flag(kHelpHidden);
  hidden = static_cast<int16_t>(std::abs(1 - hidden));
  if (hidden == 0) {
    t.SetColour(0, 7);
    for (const char* text : kHelpTexts) t.Print(Cp437(text));
    t.NewLine();
    t.SetWindow(9, 24);
  } else {
    t.SetWindow(2, 24);
  }
  t.SetHistoryArea(t.WindowTop());  // from now on the terminal area's lines are kept
  t.SetColour(7, 0);
}

}  // namespace tav
