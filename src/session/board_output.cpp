// Board output outside a reply, for the terminal loop and the monitor commands.
#include "session/board_output.h"

#include <cstdint>
#include <string>

#include "session/session.h"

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
  if (!s.on(kLogOpen)) return;
  if (s.logWriter != nullptr) {
    s.logWriter(s, chunk);
  } else {
    s.io.files.Write(kLogChannel, chunk);
  }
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
