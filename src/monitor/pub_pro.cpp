// The public procedure table: its fixed names, the start-up fetch from the board, and the
// Ctrl-A screen that shows it.
#include <algorithm>

#include "model/colours.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/exchange.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {

const std::array<const char*, 30> pubProNames = {
    "PubPro", "UseEnd", "TAVVer", "CrLfP ", "DumpIt", "WhoWho", "AscBin", "BinAsc",
    "BinDec", "ChkAF ", "ChkNbr", "CrLfS ", "DecBin", "Div16 ", "DmpAsc", "GetAsc",
    "IQDrop", "IQDump", "IQPop ", "IQPush", "IQTest", "LinDmp", "MulTen", "RTSgo ",
    "RTStop", "SetPar", "SetVar", "SDelay", "LDelay", "Versi0",
};

void FetchPubPro(Session& s) {
  const auto vector =
      QueryMonitor(s, "U100,2.", LineEnd::kCR, 0.2, "Receive Error: Vector to PubPro");
  if (!vector) return;
  // The whole reply is the field: its first byte and its last one.
  s.board.PubPro[0] = DecodeWord(*vector);

  const auto list = QueryMonitor(s, "U" + DecimalDigits(s.board.PubPro[0]) + ",52.", LineEnd::kCR,
                                 0.2, "Receive Error: PubPro List");
  if (!list) return;
  // Half the length, .5 going to the even count; an odd last field is its one byte. The table
  // has room for 29 entries, so a longer list stops there.
  const auto fields = static_cast<size_t>(RoundHalfEven(static_cast<double>(list->size()) / 2));
  const size_t n = std::min<size_t>(fields, s.board.PubPro.size() - 1);
  const std::string_view bytes = *list;
  for (size_t i = 1; i <= n; ++i) {
    const size_t at = 2 * (i - 1);
    s.board.PubPro[i] = DecodeWord(bytes.substr(at, std::min<size_t>(2, bytes.size() - at)));
  }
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
