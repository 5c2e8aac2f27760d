// The status line.
#include "session/status_line.h"

#include <string>

#include "model/colours.h"
#include "model/cp437.h"
#include "session/help_box.h"
#include "session/session.h"

namespace tav {

void DrawStatusLine(Session& s, std::string_view name) {
  // Twelve blanks in front and the last 12 characters kept: "ABC.TXT" gets five blanks before it,
  // and a longer name loses its beginning.
  const std::string padded = std::string(12, ' ') + std::string(name);
  const std::string field = padded.substr(padded.size() - 12);
  TextScreen& t = s.screen;
  t.SetColour(kBlack, kCyan);
  t.SetWindow(1, 1);
  t.Print(Cp437(" │ TAV Terminal │9600,N,8,1│"));
  t.Print(field);
  t.Print(Cp437("│rcv│xmt│log│dsk│echo:locl│"));
  t.Print(Cp437(s.keyMap.terminal ? "dist║F1=Hlp│ " : "dist║^H=Hlp│ "));  // the key map's help key
  // The fixed 12-column field ends at column 40, so rcv starts at 42 and dist at 68; changing a
  // text above moves these columns.
  DrawIndicator(s, s.flag(kLogOpen), 50, "Log");
  DrawIndicator(s, s.flag(kLocalEcho), 63, "Locl");
  DrawIndicator(s, s.flag(kDistantEcho), 68, "Dist");
  DrawIndicator(s, s.flag(kDiskBusy), 54, "Dsk");
  DrawIndicator(s, s.flag(kReceiving), 42, "Rcv");
  DrawIndicator(s, s.flag(kTransmitting), 46, "Xmt");
  t.SetColour(kLightGray, kBlack);
  // Compared with kHelpShown because hidden has several values, -1 among them.
  if (s.flag(kHelpHidden) == kHelpShown) {
    t.SetWindow(kAreaTopWithHelp, kAreaBottom);
  } else {
    t.SetWindow(kAreaTopWithoutHelp, kAreaBottom);
  }
}

// Leaves its colour and cursor behind, so the caller must set both again before terminal text
// follows.
void DrawIndicator(Session& s, int flag, int column, std::string_view label) {
  if (flag != 0) {
    s.screen.SetColour(kBlack, kCyan);
  } else {
    s.screen.SetColour(kLightGray, kCyan);
  }
  s.screen.Locate(1, column);
  s.screen.Print(label);
}

}  // namespace tav
