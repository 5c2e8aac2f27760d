// The terminal loop, its key step and the display of received text.
#include "tavterm/terminal_loop.h"

#include <string>

#include "disk/commands.h"
#include "session/session.h"
#include "tavterm/command_keys.h"

namespace tav {
namespace {

constexpr int kIdleWakeMs = 1000;
// While the board sends without a pause the loop never waits, which is where the terminal is
// brought up to date; so it is also brought up to date this often.
constexpr double kStreamRefreshSeconds = 0.04;

// Everything waiting at the port, in one take: shown when distant echo is on, logged when the
// session log is open.
void ReceiveStep(Session& s, size_t waiting) {
  const std::string chunk = s.io.port.Take(waiting);
  if (chunk.empty()) {
    // The take failed (its failure is reported); wait instead of asking again at once.
    s.io.keyboard.WaitForKeyOr(s.io.port.WakeFd(), kIdleWakeMs);
    return;
  }
  if (s.on(kDistantEcho)) ShowReceivedText(s, chunk);
  if (s.on(kLogOpen)) LogReceivedChunk(s, chunk);
}

}  // namespace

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

void KeyStep(Session& s) {
  s.keyText = s.io.keyboard.ReadKey();
  if (const CommandKey* k = FindCommandKey(s.keyText)) k->handler(s);
  if (!s.keyText.empty()) s.io.port.Write(s.keyText);  // on its way before it is echoed
  if (s.on(kLocalEcho)) {
    s.screen.SetColour(3, 0);
    s.screen.Print(s.keyText);
    s.screen.SetColour(7, 0);
  }
}

void TerminalLoop(Session& s) {
  Keyboard& keyboard = s.io.keyboard;
  SerialPort& port = s.io.port;
  double shown = s.io.clock.Now();
  for (;;) {
    if (keyboard.KeyWaiting()) {
      KeyStep(s);
      continue;
    }
    if (const size_t waiting = port.Waiting(); waiting > 0) {
      ReceiveStep(s, waiting);
      if (const double now = s.io.clock.Now(); now - shown >= kStreamRefreshSeconds) {
        s.io.display.Present();
        shown = now;
      }
      continue;
    }
    // Nothing to do: sleep until a key or a received byte comes, however long that takes (the
    // terminal is brought up to date here, not per byte).
    keyboard.WaitForKeyOr(port.WakeFd(), -1);
    shown = s.io.clock.Now();
  }
}

}  // namespace tav
