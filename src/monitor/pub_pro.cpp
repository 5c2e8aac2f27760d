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
  board::Link link = SessionLink(s);
  board::Failure why;
  // The vector's entry is set as soon as it has come, even when the list then does not. A list
  // cut short sets the entries it covers and says nothing here: a command that needs an entry
  // it did not cover says so when it runs.
  if (board::FetchPubPro(link, s.board.PubPro, s.board.PubProRead, &why)) return;
  const bool vectorRead = s.board.PubProRead > 0;
  if (why.fault == board::Fault::kShortAnswer && vectorRead) return;
  if (why.asked > 0 && why.got > 0) {
    ShowReceiveError(s, why.what + ": " + std::to_string(why.got) +
                            (why.got == 1 ? " byte came, " : " bytes came, ") +
                            std::to_string(why.asked) + " asked");
    return;
  }
  ReportBoardFailure(s, why);
}

void ShowUnreadEntry(Session& s, size_t entry) {
  std::string name = board::pubProNames[entry];
  while (!name.empty() && name.back() == ' ') name.pop_back();
  ShowReceiveError(s, std::string(board::kPubProListFailure) + ": " + name + " not read, " +
                          s.loop.commandKey + " not sent");
}

bool AddressesCommand(Session& s) {
  TextScreen& t = s.screen;
  t.NewLine();
  t.SetColour(kWhite, kBlack);
  t.Print(std::string(board::pubProNames[0]) +
          RightAlign(board::DecimalDigits(s.board.PubPro[0]), 5));
  t.SetColour(kLightGray, kBlack);
  for (size_t i = 1; i < board::pubProNames.size(); ++i) {
    NextZone(t);
    t.Print(std::string(board::pubProNames[i]) +
            RightAlign(board::DecimalDigits(s.board.PubPro[i]), 5));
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
