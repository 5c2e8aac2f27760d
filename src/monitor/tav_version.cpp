// Ctrl-U: start the board's version routine, then point the CH system variables at the prompt
// byte. Nothing is read back; the board's output reaches the screen through the terminal loop.
#include "board/monitor_texts.h"
#include "monitor/commands.h"
#include "session/monitor_exchange.h"
#include "session/session.h"

namespace tav {

bool TavVersionCommand(Session& s) {
  // The version routine, then after half a second the CH variables; the routine's output goes
  // the loop's way before the "D" command.
  board::Line line = SessionLine(s);
  (void)board::RunVersionRoutine(line, s.board.PubPro, nullptr, nullptr);
  return false;
}

}  // namespace tav
