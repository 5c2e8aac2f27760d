// The information screen shown on F1 while quitting.
#include "session/information_screen.h"

#include "model/colours.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

// Prints four version numbers and the contact line on new lines after the cursor, then holds the
// screen until a key comes.
void ShowInformation(Session& s) {
  TextScreen& t = s.screen;
  t.NewLine();
  t.SetColour(kWhite, kBlack);
  t.Print("TAVTERM  Version");
  t.Print(PrintedNumber(kProgramVersion));
  NextZone(t);
  t.Print("For TAV-BIOS Version");
  // PrintedNumber puts a blank on either side of a positive number, so the label ends without one:
  // 2 gives "Version 2 ".
  t.Print(PrintedNumber(kFirmwareVersion));
  t.NewLine();
  t.SetColour(kLightGray, kBlack);
  t.Print("ERROR3   Version");
  t.Print(PrintedNumber(kErrorModuleVersion));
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
