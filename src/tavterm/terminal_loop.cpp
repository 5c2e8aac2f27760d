// The terminal loop and its key step.
#include "tavterm/terminal_loop.h"

#include <cmath>
#include <string>

#include "model/colours.h"
#include "ports/keyboard.h"
#include "session/board_output.h"
#include "session/command_keys.h"
#include "session/session.h"
#include "session/text_input.h"
#include "tavterm/frame_pace.h"
#include "tavterm/history_view.h"
#include "tavterm/typed_keys.h"

namespace tav {
namespace {

constexpr int kIdleWakeMs = 1000;
// While a frame is held back, received bytes wake the loop only from this many on.
constexpr size_t kHeldWakeBytes = 4 * 1024;
// A take of this many bytes or more starts a flood; it lasts while a frame's time brings as much.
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

void KeyStep(Session& s, LineWatch& watch) {
  s.keyText = s.io.keyboard.ReadKey();
  s.io.port.KeyTyped();                         // a line taken over tries again
  if (EndsCancelledNote(s, s.keyText)) return;  // an ESC pressed twice at a dialog does not quit
  // What a scroll or command key starts waits on the line itself: the reception thread takes the
  // line back for it.
  if (IsScrollKey(s.keyText)) {
    watch.HandBackLater();
    // Never for the board: the history view, and the key that ends it is handled as usual.
    s.keyText = BrowseHistory(s, s.keyText);
    if (s.keyText.empty()) return;
  }
  if (IsPasteKey(s.keyText)) {
    // Text for the board, never its command keys.
    SendPaste(s, PastedText(s.keyText), watch);
    s.keyText.clear();
    return;
  }
  if (s.keyText == std::string(1, kPrefixKey)) {
    SendPrefixed(s, watch);
    s.keyText.clear();
    return;
  }
  bool toBoard = true;
  if (const CommandKey* k = CommandOf(s, s.keyText)) {
    watch.HandBackLater();
    if (s.loop.noteClearAt != 0) ClearTransferNote(s);
    // The key's monitor commands wait for a quiet line and tell which key they belong to.
    s.loop.commandKey = CommandKeyName(*k);
    s.loop.commandWithheld = false;
    toBoard = k->handler(s);
    s.loop.commandKey.clear();
  }
  if (!toBoard) s.keyText.clear();
  if (!s.keyText.empty()) {
    SendKey(s, s.keyText);
  } else if (s.on(kLocalEcho)) {
    s.screen.SetColour(kLightGray, kBlack);  // the echo of nothing leaves the colour as ever
  }
}

void TerminalLoop(Session& s, LineWatch& watch) {
  Keyboard& keyboard = s.io.keyboard;
  SerialPort& port = s.io.port;
  FramePace frames;
  // A flood: the board sends faster than frames are worth drawing; bytes since the last frame.
  bool flood = false;
  size_t sinceFrame = 0;
  auto drawn = [&](double now) {
    frames.Drawn(now);
    if (sinceFrame < kFloodChunk) flood = false;
    sinceFrame = 0;
  };
  for (;;) {
    if (keyboard.KeyWaiting()) {
      const uint64_t drawnBefore = s.screen.Generation();
      KeyStep(s, watch);
      // A key that went to the board and changed nothing on the screen (no local echo) leaves a
      // frame held for a backlog held: only the key is on its way at once.
      if (s.keyText.empty() || s.screen.Generation() != drawnBefore) frames.Typed();
      continue;
    }
    if (const size_t waiting = port.Waiting(); waiting > 0) {
      // Everything waiting, in one take: shown when distant echo is on, logged when the session
      // log is open.
      const std::string chunk = port.Take(waiting);
      if (chunk.empty()) {
        // The take failed (its failure is reported); wait instead of asking again at once.
        watch.HandBackLater();
        keyboard.WaitForKeyOr(port.WakeFd(), kIdleWakeMs);
        continue;
      }
      if (s.on(kDistantEcho)) ShowReceivedText(s, chunk);
      IdleWakeMs(s);  // a board that never pauses does not keep a note up
      const double now = s.io.clock.Now();
      frames.Output(now, chunk.size());
      sinceFrame += chunk.size();
      if (chunk.size() >= kFloodChunk) flood = true;
      if (frames.DueIn(now) == 0) {
        s.io.display.Present();
        drawn(now);
      }
      // Into the log after the frame: output at the board's own rate is on the screen before it
      // is on the disk (a full disk's bar gives the line back to the reception thread while it
      // waits for its key).
      LogReceivedChunk(s, chunk);
      // With nothing more to take the loop goes to its wait, whose poll looks at the keys too.
      if (port.Waiting() > 0) continue;
    }
    // Nothing to do: sleep until a key or a received byte comes, however long that takes, or
    // until a finished transfer's note is due to go, or the frame held back is due (the terminal
    // is brought up to date here, not per byte).
    const int wake = IdleWakeMs(s);
    const double now = s.io.clock.Now();
    if (const double due = frames.DueIn(now); due > 0) {
      const int dueMs = static_cast<int>(std::ceil(due * 1000.0));
      // The loop keeps the line while it holds a frame. In a flood it reads what comes as it
      // comes, shows it and logs it, as cat copies; otherwise what comes meanwhile waits in the
      // device and is read once, when the frame is due. A line the loop cannot read itself
      // (-1) wakes it from a pile of bytes on.
      const int watched = watch.BeginIdleWatch();
      if (flood && watched >= 0) {
        // What came while the last take was shown and logged is read without a poll first.
        watch.EndIdleWatch(true);
        if (port.Waiting() > 0) continue;
        watch.BeginIdleWatch();
      }
      watch.WakeFrom(kHeldWakeBytes);
      const bool ready = keyboard.WaitUndrawn(
          port.WakeFd(), wake >= 0 && wake < dueMs ? wake : dueMs, flood ? watched : -1);
      watch.WakeFrom(1);
      // Out of a flood the device is read when the frame is due, not when a key ended the wait:
      // the key goes to the board first.
      watch.EndIdleWatch(flood ? ready : watched >= 0 && frames.DueIn(s.io.clock.Now()) == 0);
      continue;
    }
    if (frames.DueIn(now) == 0) drawn(now);
    s.io.display.Present();
    // A byte that ends this wait is read by the loop itself (a lone echo), not handed over.
    const int watched = watch.BeginIdleWatch();
    watch.EndIdleWatch(keyboard.WaitUndrawn(port.WakeFd(), wake, watched));
  }
}

}  // namespace tav
