// The public procedure table: the start-up fetch from the board (the board layer's, under the
// session's rules), and the Ctrl-A screen that shows it.
#include "board/monitor_tables.h"
#include "model/colours.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/monitor_exchange.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {

void FetchPubPro(Session& s) {
  board::Line line = SessionLine(s);
  board::Failure why;
  // The vector's entry is set as soon as it has come, even when the list then does not.
  if (!board::FetchPubPro(line, s.board.PubPro, &why)) ReportBoardFailure(s, why);
}

bool AddressesCommand(Session& s) {
  TextScreen& t = s.screen;
  t.NewLine();
  t.SetColour(kWhite, kBlack);
  t.Print(std::string(pubProNames[0]) + RightAlign(DecimalDigits(s.board.PubPro[0]), 5));
  t.SetColour(kLightGray, kBlack);
  for (size_t i = 1; i < pubProNames.size(); ++i) {
    NextZone(t);
    t.Print(std::string(pubProNames[i]) + RightAlign(DecimalDigits(s.board.PubPro[i]), 5));
  }
  t.SetColour(kWhite, kBlack);
  NextZone(t);
  t.Print("WarmSt 2573");  // a fixed label, not read from the board
  t.NewLine();
  t.SetColour(kLightGray, kBlack);
  t.NewLine();
  return false;
}

}  // namespace tav
