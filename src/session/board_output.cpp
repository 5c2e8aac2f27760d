// Board output outside a reply, for the terminal loop and the monitor commands, and its way into
// the session log.
#include "session/board_output.h"

#include <cstdint>
#include <string>

#include "session/session.h"
#include "session/status_line.h"

namespace tav {

void ShowReceivedText(Session& s, std::string_view chunk) {
  TextScreen& t = s.screen;
  t.SetColour(7, 0);
  for (char c : chunk) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 13) {
      t.NewLine();
    } else if (b != 10) {
      t.PutByte(b);
    }
  }
}

void HandleBoardOutput(Session& s, std::string_view chunk, bool shown) {
  if (chunk.empty()) return;
  if (shown) ShowReceivedText(s, chunk);
  LogReceivedChunk(s, chunk);
}

void LogReceivedChunk(Session& s, std::string_view chunk) {
  if (!s.on(kLogOpen) || chunk.empty()) return;
  const int16_t before = s.lastFileError;
  s.lastFileError = 0;
  s.io.files.Write(kLogChannel, chunk);
  if (s.lastFileError == 0) {
    s.lastFileError = before;
    return;
  }
  // The first write the log refuses closes it, so that the board's further output does not raise
  // one bar after another; what the log holds is told where the bar was.
  const int64_t held = s.io.files.Length(kLogChannel);
  const std::string name = s.logFileName;
  s.io.files.Close(kLogChannel);
  s.flag(kLogOpen) = 0;
  s.logFileName.clear();
  DrawStatusLine(s, s.transferFileName);
  s.screen.SetColour(12, 0);
  s.screen.Print("Log closed after a failed write: " + name + " holds " + std::to_string(held) +
                 " bytes");
  s.screen.SetColour(7, 0);
  s.screen.NewLine();
}

void HandleOutputBeforeCommand(Session& s, bool shown) {
  const double sinceKey = s.io.clock.Now() - s.keySentAt;
  if (sinceKey >= 0 && sinceKey < kEchoSettleSeconds)
    s.io.clock.Pause(kEchoSettleSeconds - sinceKey);
  if (const size_t waiting = s.io.port.Waiting(); waiting > 0) {
    HandleBoardOutput(s, s.io.port.Take(waiting), shown);
  }
}

}  // namespace tav
