// Ctrl-G: fetch a block and show it as the graph screen with its statistics line, then give the
// terminal screen back.
#include <cstdlib>
#include <string>

#include "blockview/block_fetch.h"
#include "blockview/commands.h"
#include "model/cp437.h"
#include "session/board_output.h"
#include "session/help_box.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {
namespace {

// A message in the terminal window in 12 on 0, kept until a key is pressed.
void ShowNotice(Session& s, std::string_view text) {
  s.screen.SetColour(12, 0);
  s.screen.Print(text);
  s.screen.NewLine();
  s.screen.SetColour(7, 0);
  WaitKey(s);
}

}  // namespace

void GraphBlockCommand(Session& s) {
  const std::optional<float> asked = AskStartAddress(s);
  if (!asked) return;
  const float address = *asked;
  const std::string addressText = AddressText(address);
  std::string beyond;
  if (!FetchShowableBlock(s, s.blockReply, "U" + addressText + ",512.", beyond)) {
    // Nothing whole to draw: the receive error stays readable and the screen was never left.
    s.keyText.clear();
    return;
  }
  SplitHalves(s);
  s.sessionFlags[kSavedFlag] = s.sessionFlags[kHelpHidden];

  if (!s.pixels.HasFont()) {
    ShowNotice(s, s.pixels.FontError());
  } else {
    ShowGraph(s, s.graphicsMode, addressText, s.blockReply);
    s.io.display.ShowPixels(&s.pixels);
    PrintGraphStatistics(s.pixels, s.lowHalf, s.highHalf);
    WaitKey(s);
  }

  // Back to 80 x 25 colour text mode, which clears the screen: cleared before it is shown again,
  // so the text from before the graph never comes back for a moment.
  s.screen.Reset();
  s.io.display.ShowPixels(nullptr);
  DrawStatusLine(s, s.transferFileName);
  s.sessionFlags[kHelpHidden] = static_cast<int16_t>(std::abs(1 - s.sessionFlags[kSavedFlag]));
  ToggleHelpBox(s, s.keyText);
  // What the board sent past the block reaches the terminal area as the loop would show it.
  HandleBoardOutput(s, beyond, s.on(kDistantEcho));
}

}  // namespace tav
