// Ctrl-V: the board's own dump routine prints a stretch of its memory; the typed start and
// count go into the "M" command as typed.
#include <optional>

#include "board/monitor_texts.h"
#include "model/colours.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/board_output.h"
#include "session/monitor_exchange.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {

bool ViewMemoryCommand(Session& s) {
  HandleWaitingOutput(s, s.on(kDistantEcho));  // what came before the key stays above
  s.screen.NewLine();
  s.screen.SetColour(kCyan, kBlack);
  const std::optional<std::string> start = DialogInput(s, "Dump start address: ");
  const std::optional<std::string> count =
      start ? DialogInput(s, "   Number of bytes: ") : std::nullopt;
  if (!count) {
    ShowCancelled(s);
    return false;
  }
  if (s.board.PubProRead <= board::kDumpIt) {  // DumpIt's entry never came from the board
    ShowUnreadEntry(s, board::kDumpIt);
    return false;
  }
  if (!SendCommand(s, board::MemoryViewCommand(*start, *count))) {
    return false;
  }
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
  // Entry 4 is "DumpIt"; the dump arrives as board output through the terminal loop.
  s.io.port.Write(board::DumpRoutineCommand(s.board.PubPro));  // at once: it runs the dump
  return false;
}

}  // namespace tav
