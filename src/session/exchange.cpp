// The command exchange with the board's monitor as the session's commands use it: the board
// layer's exchange under the session's rules, and the receive-error report.
#include "session/exchange.h"

#include "model/colours.h"
#include "session/board_output.h"
#include "session/session.h"

namespace tav {

board::Line SessionLine(Session& s) {
  board::Line line{s.io.port, s.io.clock, [&s](std::string_view bytes) {
                     HandleBoardOutput(s, bytes, s.on(kDistantEcho));
                   }};
  line.beforeCommand = [&s] { return HandleOutputBeforeCommand(s, s.on(kDistantEcho)); };
  return line;
}

void ReportBoardFailure(Session& s, const board::Failure& why) {
  if (why.fault != board::Fault::kStillSending && why.fault != board::Fault::kNone)
    ShowReceiveError(s, why.what);
}

std::optional<std::string> QueryMonitor(Session& s, std::string_view command, LineEnd lineEnd,
                                        double waitSeconds, std::string_view failureText) {
  board::Line line = SessionLine(s);
  board::Failure why;
  auto reply = board::Query(line, command, lineEnd, waitSeconds, failureText, &why);
  if (!reply) ReportBoardFailure(s, why);
  return reply;
}

bool SendCommand(Session& s, std::string_view command) {
  if (s.loop.commandWithheld) return false;  // the key's first command did not go out
  board::Line line = SessionLine(s);
  board::SendUnread(line, command);
  return true;
}

void ShowReceiveError(Session& s, std::string_view failureText) {
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print(failureText);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
}

}  // namespace tav
