// The start-up sequence as far as the title box and "Initializing ...".
#include "tavterm/startup.h"

#include "screen/veltool.h"
#include "tavterm/session.h"

namespace tav {

int RunTavterm(Session& s) {
  TextScreen& t = s.screen;
  t.SetWindow(1, TextScreen::kRows);
  t.Print(DrawTitleBox(t, s.programTitle, 7, 1));
  t.NewLine();
  t.SetColour(7, 0);
  t.Print("Initializing ...");
  t.NewLine();
  s.graphicsMode = static_cast<int16_t>(DetectGraphicsMode());
  WaitKey(s);
  return 0;
}

}  // namespace tav
