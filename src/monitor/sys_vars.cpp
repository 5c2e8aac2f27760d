// The system variables: their fixed names, the fetch of the 98-byte system block at 65280, and
// the Ctrl-S screen that shows it.
#include "model/colours.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/board_output.h"
#include "session/exchange.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {
namespace {

constexpr const char* kFailureText = "Receive Error: SysVars & SysByts";
constexpr uint16_t kSystemBlock = 65280;
constexpr size_t kWords = 42;
constexpr size_t kBytes = 14;
constexpr size_t kBlockLength = 2 * kWords + kBytes;  // 98

}  // namespace

// Index 0 is unused; the names are the monitor's own, "CEcntr" and the spares occur twice.
const std::array<const char*, 57> sysNames = {
    "",       "MCFAdr", "IMode1", "NMIVec", "ILoopV", "CTaddr", "CTbyte", "CTpntr", "CTcntr",
    "CEaddr", "CEbyte", "CEpntr", "CEcntr", "CDaddr", "CDbyte", "CDpntr", "CEcntr", "CUaddr",
    "CUbyte", "CUpntr", "CUcntr", "CHaddr", "CHbyte", "CHpntr", "CHcntr", "CMaddr", "CMbyte",
    "CMpntr", "CMcntr", "CAaddr", "CAbyte", "CApntr", "CAcntr", "Param1", "Param2", "Param3",
    "Param4", "HexChr", "IQRSP ", "IMode0", "spare1", "spare2", "spare3", "Prompt", "CurCmd",
    "OldCmd", "Param0", "MonMod", "CmdNbr", "IQRSDC", "spare1", "spare2", "spare3", "spare4",
    "spare5", "spare6", "spare7",
};

void FetchSysVars(Session& s) {
  const auto reply = QueryMonitor(s, "U65280,98.", LineEnd::kNone, 0.5, kFailureText);
  if (!reply) return;
  // A block cut short cannot fill the tables: it counts as not received, the tables stay.
  if (reply->size() < kBlockLength) {
    ShowReceiveError(s, kFailureText);
    return;
  }
  const std::string_view bytes = *reply;
  s.board.SysVar[0] = kSystemBlock;
  for (size_t i = 1; i <= kWords; ++i) s.board.SysVar[i] = DecodeWord(bytes.substr(2 * (i - 1), 2));
  for (size_t j = 1; j <= kBytes; ++j)
    s.board.SysByt[j] = static_cast<uint8_t>(bytes[2 * kWords + j - 1]);
}

bool SysVariablesCommand(Session& s) {
  TextScreen& t = s.screen;
  // What came before the key stays above; a board that keeps sending gets no command.
  if (!HandleOutputBeforeCommand(s, s.on(kDistantEcho))) {
    return false;
  }
  t.NewLine();
  FetchSysVars(s);               // the screen follows in every case, with whatever the tables hold
  if (s.loop.commandWithheld) {  // unless the command never went out
    return false;
  }
  t.SetColour(kWhite, kBlack);
  t.Print("SysVar" + RightAlign(DecimalDigits(s.board.SysVar[0]), 6));
  t.SetColour(kLightGray, kBlack);
  for (size_t i = 1; i <= kWords; ++i) {
    NextZone(t);
    t.Print(std::string(sysNames[i]) + RightAlign(DecimalDigits(s.board.SysVar[i]), 6));
  }
  t.NewLine();
  t.SetColour(kWhite, kBlack);
  t.Print("SysByt 65324");  // a fixed label: the bytes themselves lie at 65280 + 84 onwards
  t.SetColour(kLightGray, kBlack);
  for (size_t j = 1; j <= kBytes; ++j) {
    NextZone(t);
    t.Print(std::string(sysNames[kWords + j]) + RightAlign(DecimalDigits(s.board.SysByt[j]), 4));
  }
  t.NewLine();
  return false;
}

}  // namespace tav
