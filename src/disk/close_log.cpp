// Ctrl-C: closes the session log; the key itself then goes to the board like any other.
#include "disk/commands.h"
#include "ports/files.h"
#include "session/session.h"
#include "session/status_line.h"

namespace tav {

bool CloseLogCommand(Session& s) {
  s.io.files.Close(kLogChannel);
  s.flag(kLogOpen) = 0;
  s.logFileName.clear();
  DrawStatusLine(s, s.transferFileName);
  s.screen.Clear();
  return true;  // the loop sends the byte 3 and echoes it
}

}  // namespace tav
