// Ctrl-V: the board's own dump routine prints a stretch of its memory; the typed start and
// count go into the "M" command as typed.
#include <optional>

#include "model/colours.h"
#include "monitor/commands.h"
#include "session/board_output.h"
#include "session/exchange.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {

bool ViewMemoryCommand(Session& s) {
  HandleWaitingOutput(s, s.on(kDistantEcho));  // what came before the key stays above
  s.screen.NewLine();
  s.screen.SetColour(kCyan, kBlack);
  // The first answer replaces the command key in keyText, as the other dialogs do.
  const std::optional<std::string> start = DialogInput(s, "Dump start address: ");
  const std::optional<std::string> count =
      start ? DialogInput(s, "   Number of bytes: ") : std::nullopt;
  if (!count) {
    ShowCancelled(s);
    return false;
  }
  s.keyText = *start;
  if (!SendCommand(s, "M4," + s.keyText + "," + *count + ",0,0.")) {
    return false;
  }
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
  // Entry 4 is "DumpIt"; the dump arrives as board output through the terminal loop.
  s.io.port.Write("E" + DecimalDigits(s.board.PubPro[4]) + ".");  // at once: it runs the dump
  return false;
}

}  // namespace tav
