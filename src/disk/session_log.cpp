// Ctrl-L: closes the session log that is open and opens one under a new name for appending;
// and the terminal loop's write of each received chunk into it, which closes a log that refuses
// a write.
#include <string>

#include "disk/commands.h"
#include "disk/open_typed_file.h"
#include "model/colours.h"
#include "ports/files.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

bool SessionLogCommand(Session& s) {
  TextScreen& screen = s.screen;
  screen.NewLine();
  screen.SetColour(kCyan, kBlack);
  const bool wasOpen = s.on(kLogOpen);
  const std::string closedName = s.logFileName;
  s.flag(kLogOpen) = 0;
  s.io.files.Close(kLogChannel);
  screen.Print("> Closed: ");
  screen.Print(s.logFileName);
  screen.NewLine();
  s.logFileName.clear();

  s.flag(kLogOpen) = 1;
  const TypedFile opened =
      OpenTypedFile(s, "Name of Log-File: ", s.logFileName, &Files::OpenForAppend, kLogChannel);
  if (opened == TypedFile::kCancelled) {
    // The log closed before the prompt stays closed, and the line says so.
    s.flag(kLogOpen) = 0;
    ShowCancelled(s, wasOpen ? "Cancelled: the log " + closedName + " was closed" : "Cancelled");
    if (wasOpen) {
      // The indicator goes off; the cursor stays under the line, where the session goes on.
      const int row = screen.Row(), col = screen.Col();
      DrawStatusLine(s, "");
      screen.Locate(row, col);
    }
    return false;
  }
  if (opened == TypedFile::kRefused) {
    s.flag(kLogOpen) = 0;
    screen.SetColour(kLightGray, kBlack);
    s.io.display.Beep();
    DrawStatusLine(s, "");
    screen.Clear();
    return false;
  }
  screen.Print("Log open ");
  screen.Print(s.logFileName);
  screen.NewLine();
  s.io.clock.Pause(1);
  screen.SetColour(kLightGray, kBlack);
  DrawStatusLine(s, "");
  screen.Clear();
  return false;
}

}  // namespace tav
