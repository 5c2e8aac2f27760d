// Ctrl-G: fetch a block and show it as the graph screen with its statistics line, then give the
// terminal screen back.
#include <string>

#include "blockview/block_fetch.h"
#include "blockview/commands.h"
#include "model/colours.h"
#include "model/cp437.h"
#include "session/board_output.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {
namespace {

// Row 24 of the graph screen: the low half's extremes from column 6, the high half's ending in
// column 74.
void PrintStatistics(Session& s) {
  PixelScreen& p = s.block.pixels;
  p.Locate(24, 6);
  p.Print(Cp437("≡ Low:"));
  p.Print(PrintedNumber(BlockMinimum(s.block.lowHalf)));
  p.Print(Cp437("≡ High:"));
  p.Print(PrintedNumber(BlockMaximum(s.block.lowHalf)));
  p.Print(Cp437("≡ "));
  const std::string right = Cp437("≡ Low:") + NumberText(BlockMinimum(s.block.highHalf)) +
                            Cp437(" ≡ High:") + NumberText(BlockMaximum(s.block.highHalf)) +
                            Cp437(" ≡");
  p.Locate(24, 75 - static_cast<int>(right.size()));
  p.Print(right);
}

// A message in the terminal window in 12 on 0, kept until a key is pressed.
void ShowNotice(Session& s, std::string_view text) {
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print(text);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
  WaitKey(s);
}

}  // namespace

bool GraphBlockCommand(Session& s) {
  const std::optional<float> asked = AskStartAddress(s);
  if (!asked) return false;
  const float address = *asked;
  const std::string addressText = AddressText(address);
  std::string beyond;
  if (!FetchShowableBlock(s, s.block.blockReply, "U" + addressText + ",512.", beyond)) {
    // Nothing whole to draw: the receive error stays readable and the screen was never left.
    return false;
  }
  SplitHalves(s);
  const int16_t helpHiddenBefore = s.flag(kHelpHidden);

  if (!s.block.pixels.HasFont()) {
    ShowNotice(s, s.block.pixels.FontError());
  } else {
    ShowGraph(s, s.block.graphicsMode, addressText, s.block.blockReply);
    s.io.display.ShowPixels(&s.block.pixels);
    PrintStatistics(s);
    WaitKey(s);
  }

  // Back to 80 x 25 colour text mode, which clears the screen: cleared before it is shown again,
  // so the text from before the graph never comes back for a moment.
  s.screen.Reset();
  s.io.display.ShowPixels(nullptr);
  DrawStatusLine(s, s.transferFileName);
  RestoreHelpBox(s, helpHiddenBefore);
  // What the board sent past the block reaches the terminal area as the loop would show it.
  HandleBoardOutput(s, beyond, s.on(kDistantEcho));
  return false;
}

}  // namespace tav
