// The system variables: their fixed names, the fetch of the 98-byte system block at 65280, and
// the Ctrl-S screen that shows it.
#include "board/monitor_tables.h"
#include "model/colours.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/board_output.h"
#include "session/monitor_exchange.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {
namespace {

constexpr size_t kWords = board::kSysWords;
constexpr size_t kBytes = board::kSysBytes;

}  // namespace

void FetchSysVars(Session& s) {
  board::Link link = SessionLink(s);
  board::Failure why;
  // A block cut short cannot fill the tables: it counts as not received, the tables stay.
  if (!board::FetchSysVars(link, s.board.SysVar, s.board.SysByt, &why)) ReportBoardFailure(s, why);
}

bool SysVariablesCommand(Session& s) {
  TextScreen& t = s.screen;
  // What came before the key stays above. A board that keeps sending gets no command: the screen
  // is drawn as for a block that did not come, and the note follows it.
  board::Failure why;
  const bool quiet = !s.loop.commandWithheld && WaitBeforeCommand(s, s.on(kDistantEcho), &why);
  t.NewLine();
  if (quiet) {
    FetchSysVars(s);  // the screen follows in every case, with whatever the tables hold
  } else {
    ShowReceiveError(s, board::kSysVarsFailure);
  }
  t.SetColour(kWhite, kBlack);
  t.Print("SysVar" + RightAlign(board::DecimalDigits(s.board.SysVar[0]), 6));
  t.SetColour(kLightGray, kBlack);
  for (size_t i = 1; i <= kWords; ++i) {
    NextZone(t);
    t.Print(std::string(board::sysNames[i]) +
            RightAlign(board::DecimalDigits(s.board.SysVar[i]), 6));
  }
  t.NewLine();
  t.SetColour(kWhite, kBlack);
  t.Print("SysByt 65324");  // a fixed label: the bytes themselves lie at 65280 + 84 onwards
  t.SetColour(kLightGray, kBlack);
  for (size_t j = 1; j <= kBytes; ++j) {
    NextZone(t);
    t.Print(std::string(board::sysNames[kWords + j]) +
            RightAlign(board::DecimalDigits(s.board.SysByt[j]), 4));
  }
  t.NewLine();
  if (!quiet && why.fault == board::Fault::kStillSending) WithholdCommand(s);
  if (!quiet) s.loop.commandWithheld = true;
  return false;
}

}  // namespace tav
