// The terminal loop and its key step.
#include "tavterm/terminal_loop.h"

#include <string>

#include "model/colours.h"
#include "ports/keyboard.h"
#include "session/board_output.h"
#include "session/command_keys.h"
#include "session/session.h"
#include "session/text_input.h"
#include "tavterm/frame_pace.h"
#include "tavterm/history_view.h"
#include "tavterm/key_handlers.h"
#include "tavterm/typed_keys.h"

namespace tav {
namespace {

constexpr int kIdleWakeMs = 1000;
// While a frame is held back, received bytes wake the loop only from this many on.
constexpr size_t kHeldWakeBytes = 4 * 1024;
// A take of this many bytes or more is a flood.
constexpr size_t kFloodChunk = 1024;

void ClearTransferNote(Session& s) {
  s.loop.noteClearAt = 0;
  s.io.display.SetNote("");
}

// How long the loop may sleep before a finished transfer's note has to leave row 25 (-1: no
// limit); a note whose time is up is taken away here.
int IdleWakeMs(Session& s) {
  if (s.loop.noteClearAt == 0) return -1;
  const double left = s.loop.noteClearAt - s.io.clock.Now();
  if (left > 0) return static_cast<int>(left * 1000.0) + 1;
  ClearTransferNote(s);
  return -1;
}

}  // namespace

void KeyStep(Session& s) {
  s.keyText = s.io.keyboard.ReadKey();
  s.io.port.KeyTyped();                         // a line taken over tries again
  if (EndsCancelledNote(s, s.keyText)) return;  // an ESC pressed twice at a dialog does not quit
  // What a scroll or command key starts waits on the line itself: the reception thread takes the
  // line back for it.
  if (IsScrollKey(s.keyText)) {
    s.io.port.HandBackLater();
    // Never for the board: the history view, and the key that ends it is handled as usual.
    s.keyText = BrowseHistory(s, s.keyText);
    if (s.keyText.empty()) return;
  }
  if (IsPasteKey(s.keyText)) {
    // Text for the board, never its command keys.
    SendPaste(s, PastedText(s.keyText));
    s.keyText.clear();
    return;
  }
  if (s.keyText == std::string(1, kPrefixKey)) {
    SendPrefixed(s);
    s.keyText.clear();
    return;
  }
  bool toBoard = true;
  if (const CommandKey* k = CommandOf(s, s.keyText)) {
    s.io.port.HandBackLater();
    if (s.loop.noteClearAt != 0) ClearTransferNote(s);
    // The key's monitor commands wait for a quiet line and tell which key they belong to.
    s.loop.commandKey = CommandKeyName(*k);
    s.loop.commandWithheld = false;
    toBoard = HandlerOf(*k)(s);
    s.loop.commandKey.clear();
  }
  if (!toBoard) s.keyText.clear();
  if (!s.keyText.empty()) {
    SendKey(s, s.keyText);
  } else if (s.on(kLocalEcho)) {
    s.screen.SetColour(kLightGray, kBlack);  // the echo of nothing leaves the colour as ever
  }
}

void TerminalLoop(Session& s) {
  Keyboard& keyboard = s.io.keyboard;
  SerialPort& port = s.io.port;
  FramePace frames;
  size_t lastChunk = 0;
  for (;;) {
    if (keyboard.KeyWaiting()) {
      KeyStep(s);
      frames.Typed();
      continue;
    }
    if (const size_t waiting = port.Waiting(); waiting > 0) {
      // Everything waiting, in one take: shown when distant echo is on, logged when the session
      // log is open.
      const std::string chunk = port.Take(waiting);
      if (chunk.empty()) {
        // The take failed (its failure is reported); wait instead of asking again at once.
        port.HandBackLater();
        keyboard.WaitForKeyOr(port.WakeFd(), kIdleWakeMs);
        continue;
      }
      if (s.on(kDistantEcho)) ShowReceivedText(s, chunk);
      IdleWakeMs(s);  // a board that never pauses does not keep a note up
      const double now = s.io.clock.Now();
      frames.Output(now, chunk.size());
      lastChunk = chunk.size();
      if (frames.DueIn(now) == 0) {
        s.io.display.Present();
        frames.Drawn(now);
      }
      // Into the log after the frame: a lone echo is on the screen before it is on the disk
      // (and a full disk's bar waits with the line back with the reception thread).
      port.HandBackLater();
      LogReceivedChunk(s, chunk);
      continue;
    }
    // Nothing to do: sleep until a key or a received byte comes, however long that takes, or
    // until a finished transfer's note is due to go, or the frame held back is due (the terminal
    // is brought up to date here, not per byte).
    const int wake = IdleWakeMs(s);
    const double now = s.io.clock.Now();
    if (const double due = frames.DueIn(now); due > 0) {
      const int dueMs = static_cast<int>(due * 1000.0) + 1;
      // Bytes that come meanwhile are taken when the frame is due, unless they pile up. In a
      // flood the reception thread takes them as they come, at once; a line now and then waits
      // in the device until the thread has it back (at most 10 ms).
      if (lastChunk >= kFloodChunk) {
        port.StopIdleWatching();
      } else {
        port.HandBackLater();
      }
      port.WakeFrom(kHeldWakeBytes);
      keyboard.WaitUndrawn(port.WakeFd(), wake >= 0 && wake < dueMs ? wake : dueMs);
      port.WakeFrom(1);
      continue;
    }
    if (frames.DueIn(now) == 0) frames.Drawn(now);
    s.io.display.Present();
    // A byte that ends this wait is read by the loop itself (a lone echo), not handed over.
    const int watched = port.BeginIdleWatch();
    port.EndIdleWatch(keyboard.WaitUndrawn(port.WakeFd(), wake, watched));
  }
}

}  // namespace tav
