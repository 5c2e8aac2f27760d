// Ctrl-D: fetch 512 bytes from a typed start address and show them as two tables, then give
// the terminal screen back with the help box as it was.
#include "blockview/block_fetch.h"
#include "blockview/commands.h"
#include "session/board_output.h"
#include "session/help_box.h"
#include "session/session.h"

namespace tav {

bool TableBlockCommand(Session& s) {
  const std::optional<float> asked = AskStartAddress(s);
  if (!asked) return false;
  const float address = *asked;
  const std::string lowAddress = AddressText(address);
  const std::string highAddress = AddressText(address + 256.0f);

  std::string beyond;
  if (!FetchShowableBlock(s, s.block.blockReply, board::BlockCommand(lowAddress), beyond)) {
    // Nothing to show: the receive error stays readable and the help box was never touched.
    return false;
  }
  SplitHalves(s);

  const int16_t helpHiddenBefore = s.flag(kHelpHidden);
  // Hidden for the view: rows 2-24 cleared, the status line untouched.
  s.flag(kHelpHidden) = kHelpHideForView;
  ToggleHelpBox(s, s.keyText);

  ShowTable(s, lowAddress, s.block.lowHalf);
  ShowTable(s, highAddress, s.block.highHalf);

  RestoreHelpBox(s, helpHiddenBefore);
  // What the board sent past the block reaches the terminal area as the loop would show it.
  HandleBoardOutput(s, beyond, s.on(kDistantEcho));
  return false;
}

}  // namespace tav
