// The command exchange with the board's monitor as the session's commands use it: the board
// layer's exchange under the session's rules, and the receive-error report.
#include "session/monitor_exchange.h"

#include "model/colours.h"
#include "session/board_output.h"
#include "session/session.h"

namespace tav {

board::Link SessionLink(Session& s) {
  board::Link link{s.io.port, s.io.clock, [&s](std::string_view bytes) {
                     HandleBoardOutput(s, bytes, s.on(kDistantEcho));
                   }};
  SetCommandRules(s, link);
  return link;
}

board::Link SessionLink(Session& s, bool shown) {
  board::Link link{s.io.port, s.io.clock,
                   [&s, shown](std::string_view bytes) { HandleBoardOutput(s, bytes, shown); }};
  SetCommandRules(s, link);
  return link;
}

void ReportBoardFailure(Session& s, const board::Failure& why) {
  switch (why.fault) {
    case board::Fault::kNone:
    case board::Fault::kStopped:
      return;
    case board::Fault::kStillSending:
      WithholdCommand(s);
      return;
    case board::Fault::kLineLost:
      // Lost before the command went out: nothing was sent, and the loss's bar tells it.
      if (why.what == board::kLostBeforeCommand) {
        s.loop.commandWithheld = true;
        return;
      }
      ShowReceiveError(s, why.what);
      return;
    default:
      ShowReceiveError(s, why.what);
  }
}

std::optional<std::string> QueryMonitor(Session& s, std::string_view command,
                                        board::LineEnd lineEnd, double waitSeconds,
                                        std::string_view failureText) {
  board::Link link = SessionLink(s);
  board::Failure why;
  auto reply = board::Query(link, command, lineEnd, waitSeconds, {}, failureText, &why);
  if (!reply) ReportBoardFailure(s, why);
  return reply;
}

bool SendCommand(Session& s, std::string_view command) {
  if (s.loop.commandWithheld) return false;  // the key's first command did not go out
  // The command reads no answer: it goes out at once, after what is waiting.
  board::Link link = SessionLink(s);
  board::SendUnread(link, command);
  return true;
}

void ShowReceiveError(Session& s, std::string_view failureText) {
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print(failureText);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
}

}  // namespace tav
