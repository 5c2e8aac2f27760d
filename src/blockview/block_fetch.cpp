// The 512-byte block fetch shared by the table and graph views: the exchange, the split into
// halves, their smallest and largest byte, and the address as commands and titles write it.
#include "blockview/block_fetch.h"

#include <cmath>
#include <limits>
#include <optional>

#include "board/memory_block.h"
#include "model/colours.h"
#include "session/board_output.h"
#include "session/help_box.h"
#include "session/monitor_exchange.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {
void FetchBlock(Session& s, std::string& reply, std::string_view command) {
  if (auto got = QueryMonitor(s, command, board::LineEnd::kNone, board::kBlockWaitSeconds,
                              board::kBlockFailure))
    reply = *got;
}

bool FetchShowableBlock(Session& s, std::string& reply, std::string_view command,
                        std::string& beyond) {
  beyond.clear();
  auto got = QueryMonitor(s, command, board::LineEnd::kNone, board::kBlockWaitSeconds,
                          board::kBlockFailure);
  if (!got) return false;  // the receive error is printed; an earlier block is never shown
  board::Failure why;
  std::string block;
  if (!board::WholeBlock(*got, command, block, beyond, &why)) {
    // Cut short: the block counts as not received, and what the board sent (maybe its own
    // error text) goes the terminal's way after the receive error.
    reply = *got;
    ReportBoardFailure(s, why);
    HandleBoardOutput(s, *got, s.on(kDistantEcho));
    return false;
  }
  reply = std::move(block);
  return true;
}

std::optional<float> AskStartAddress(Session& s) {
  HandleWaitingOutput(s, s.on(kDistantEcho));  // what came before the key stays above
  s.screen.NewLine();
  const std::optional<std::string> typed = DialogInput(s, "Start address: ");
  if (!typed) {
    ShowCancelled(s);
    return std::nullopt;
  }
  // A number beyond double precision is no address, though it reads as 0.
  const auto address = NumberBeyondRange(*typed) ? std::numeric_limits<float>::infinity()
                                                 : static_cast<float>(NumberFromText(*typed));
  if (StartAddressAccepted(s, address, *typed)) return address;
  s.keyText.clear();  // nothing goes to the board
  return std::nullopt;
}

bool StartAddressAccepted(Session& s, float address, std::string_view typed) {
  // Any finite address goes out as its number text forms it ("1E+07" included): what the
  // monitor makes of it is its own business. Beyond single precision there is no number.
  if (std::isfinite(address)) return true;
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print("Start address out of range: ");
  s.screen.Print(typed);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
  return false;
}

void SplitHalves(Session& s) {
  s.block.lowHalf = board::LowHalf(s.block.blockReply);
  s.block.highHalf = board::HighHalf(s.block.blockReply);
}

std::string AddressText(float address) {
  return NumberTextNoBlanks(static_cast<double>(address));
}

void RestoreHelpBox(Session& s, int16_t helpHiddenBefore) {
  // The toggle turns ToggledHelp(before) back into before (shown or hidden).
  s.flag(kHelpHidden) = ToggledHelp(helpHiddenBefore);
  ToggleHelpBox(s, s.keyText);
}

}  // namespace tav
