// Ctrl-U: start the board's version routine, then point the CH system variables at the prompt
// byte. Nothing is read back; the board's output reaches the screen through the terminal loop.
// Without WhoWho's entry from the board nothing is sent.
#include "board/monitor_texts.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/monitor_exchange.h"
#include "session/session.h"

namespace tav {

bool TavVersionCommand(Session& s) {
  // The version routine, then after half a second the CH variables; the routine's output goes
  // the loop's way before the "D" command.
  // WhoWho's entry never read from the board: nothing goes out, and the receive error says so.
  board::Link link = SessionLink(s);
  board::Failure why;
  if (board::RunVersionRoutine(link, s.board.PubPro, s.board.PubProRead, nullptr, &why))
    return false;
  if (why.fault == board::Fault::kTableUnread) {
    ShowUnreadEntry(s, board::kWhoWho);
  } else {
    ReportBoardFailure(s, why);
  }
  return false;
}

}  // namespace tav
