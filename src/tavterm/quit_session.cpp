// The quit keys and the termination screen.
#include "tavterm/quit_session.h"

#include "model/colours.h"
#include "session/information_screen.h"
#include "session/session.h"
#include "session/veltool.h"

namespace tav {

void QuitKey(Session& s) {
  s.io.files.CloseAll();
  s.io.port.Close();
  QuitSession(s);
}

bool QuitConfirmed(Session& s) {
  s.io.display.SetNote("Quit tavterm? y/n");
  s.io.display.Present();
  const std::string answer = s.io.keyboard.ReadKey();
  s.io.display.SetNote("");
  return answer == "y" || answer == "Y";
}

void QuitSession(Session& s) {
  TextScreen& t = s.screen;
  t.SetWindow(1, 24);  // the status line row too; row 25 stays out
  t.Print(DrawTitleBox(t, ProgramTitle(), kLightGray, kBlue));
  t.NewLine();
  t.SetColour(kWhite, kGreen);
  t.Print(CentreText("Program termination on user request - TAV disconnected", 80));
  t.SetColour(kLightGray, kBlack);
  t.NewLine();
  t.Print("Info = F1 (2 sec)");
  t.NewLine();
  s.io.display.Present();  // the offer must be on the screen while the 2 seconds run
  s.io.clock.Pause(2);
  // Only a key pressed since the quit key counts; nothing is waited for here.
  if (s.io.keyboard.KeyWaiting() && s.io.keyboard.ReadKey() == std::string("\0;", 2)) {
    ShowInformation(s);
  }
  t.Clear();
  throw QuitRequested{};
}

}  // namespace tav
