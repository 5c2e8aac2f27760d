// The information screen shown on F1 while quitting.
#include "screen/information_screen.h"

#include "screen/number_text.h"
#include "screen/text_input.h"
#include "screen/veltool.h"
#include "tavterm/session.h"

namespace tav {

// Starts a new row on the session's screen, prints the session's version numbers and the one from
// LibraryVersion, the first row in colour 15 and the rest in 7, then the contact text, and finally
// waits for a key.
void ShowInformation(Session& s) {
  TextScreen& t = s.screen;
  t.NewLine();
  t.SetColour(15, 0);
  t.Print("TAVTERM  Version");
  t.Print(PrintedNumber(s.programVersion));
  NextZone(t);
  t.Print("For TAV-BIOS Version");
  t.Print(PrintedNumber(s.firmwareVersion));
  t.NewLine();
  t.SetColour(7, 0);
  t.Print("ERROR3   Version");
  t.Print(PrintedNumber(s.errorModuleVersion));
  t.NewLine();
  t.Print("VELTOOL Version");
  t.Print(PrintedNumber(LibraryVersion()));
  t.NewLine();
  t.NewLine();
  t.Print(kMakerContact);
  t.NewLine();
  WaitKey(s);
}

}  // namespace tav
