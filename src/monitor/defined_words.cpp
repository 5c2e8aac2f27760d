// Ctrl-W: the extended command "AList,N." and its text reply, the monitor's defined words,
// broken into lines of at most 79 characters.
#include "board/monitor_texts.h"
#include "model/colours.h"
#include "monitor/commands.h"
#include "session/board_output.h"
#include "session/monitor_exchange.h"
#include "session/session.h"

namespace tav {

void ListDefinedWords(Session& s) {
  s.screen.SetColour(kLightGray, kBlack);
  board::Link link = SessionLink(s);
  board::Failure why;
  const auto reply = board::FetchDefinedWords(link, &why);
  if (!reply) {
    ReportBoardFailure(s, why);
    return;
  }
  for (const std::string& line : board::DefinedWordsLines(board::WithoutLineEnds(*reply))) {
    s.screen.Print(line);
    s.screen.NewLine();
  }
}

bool DefinedWordsCommand(Session& s) {
  // What came before the key stays above; a board that keeps sending gets no command.
  if (!HandleOutputBeforeCommand(s, s.on(kDistantEcho))) {
    return false;
  }
  s.screen.SetColour(kCyan, kBlack);
  s.screen.NewLine();
  s.screen.Print("Defined Names for extended-A command:");
  s.screen.NewLine();
  ListDefinedWords(s);
  return false;
}

}  // namespace tav
