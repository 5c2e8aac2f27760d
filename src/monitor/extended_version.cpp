// Ctrl-P: the extended command "AVer." and its text reply, shown on one line.
#include "board/monitor_texts.h"
#include "model/colours.h"
#include "monitor/commands.h"
#include "session/monitor_exchange.h"
#include "session/session.h"

namespace tav {

void ShowExtendedVersion(Session& s) {
  s.screen.SetColour(kLightGray, kBlack);
  board::Link link = SessionLink(s);
  board::Failure why;
  const auto reply = board::FetchExtendedVersion(link, &why);
  if (!reply) {
    ReportBoardFailure(s, why);
    return;
  }
  s.screen.Print(board::WithoutLineEnds(*reply));
  s.screen.NewLine();
}

bool ExtendedVersionCommand(Session& s) {
  ShowExtendedVersion(s);
  return false;
}

}  // namespace tav
