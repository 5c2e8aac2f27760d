// Platform fakes for the unit tests: a scripted keyboard, a port that records what was sent and
// answers from a script, a clock that does not sleep, a display that counts what it was asked.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ports/clock.h"
#include "ports/display.h"
#include "ports/failure.h"
#include "ports/files.h"
#include "ports/keyboard.h"
#include "ports/line_watch.h"
#include "ports/serial_port.h"
#include "session/session.h"

namespace tav::test {

// Thrown by the fake keyboard when a command waits for a key the script does not have.
struct ScriptEnd {};

// Keys as the program sees them: "a", "\x08", F(1) = "\0;" and so on.
inline std::string Key(char c) {
  return std::string(1, c);
}
inline std::string ExtKey(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}
inline std::string F1() {
  return ExtKey(59);
}

// The session's flags in SessionFlag order, to compare or set them all at once.
inline std::array<int16_t, kFlagCount> Flags(const Session& s) {
  std::array<int16_t, kFlagCount> flags{};
  for (int f = 0; f < kFlagCount; ++f) flags[f] = s.flag(static_cast<SessionFlag>(f));
  return flags;
}
inline void SetFlags(Session& s, const std::array<int16_t, kFlagCount>& flags) {
  for (int f = 0; f < kFlagCount; ++f) s.flag(static_cast<SessionFlag>(f)) = flags[f];
}

// A row as TextScreen::RowText gives it: the UTF-8 text padded with blanks to 80 glyphs.
inline std::string Pad(const std::string& text) {
  int glyphs = 0;
  for (unsigned char c : text) glyphs += (c & 0xC0) != 0x80;
  return text + std::string(static_cast<size_t>(glyphs < 80 ? 80 - glyphs : 0), ' ');
}

class FakeKeyboard : public Keyboard {
 public:
  // Queues one key per element; Type("abc\r") queues a, b, c and Enter.
  void Press(std::string key) { keys.push_back(std::move(key)); }
  void Type(const std::string& text) {
    for (char c : text) keys.push_back(std::string(1, c));
  }
  bool KeyWaiting() override { return !keys.empty(); }
  std::string ReadKey() override;
  void WaitForKeyOr(int, int) override;

  std::deque<std::string> keys;
  int reads = 0;
  int lastTimeoutMs = 0;         // of the last WaitForKeyOr
  std::function<void()> onIdle;  // called when the loop would block with no key waiting
};

class FakeDisplay : public Display {
 public:
  void Present() override { ++presents; }
  void ShowPixels(const PixelScreen* p) override { pixels = p, ++pixelSwitches; }
  void Beep() override { ++beeps; }
  void SetNote(const std::string& text) override { notes.push_back(text); }
  void ShowView(const TextScreen* v, const std::string& note) override {
    view = v;
    if (v != nullptr) viewNotes.push_back(note);
  }
  bool ViewShown() const override { return view != nullptr; }

  int presents = 0, beeps = 0, pixelSwitches = 0;
  const PixelScreen* pixels = nullptr;
  const TextScreen* view = nullptr;  // the history view while it is shown
  std::vector<std::string> viewNotes;
  std::vector<std::string> notes;
};

class FakeClock : public Clock {
 public:
  void Pause(double seconds) override;
  double Now() override { return now; }

  double now = 0;
  std::vector<double> pauses;
  std::function<void(double)> onPause;
};

// A line with nothing for the loop to watch, as a line that hands every byte over from its thread.
class FakePort : public SerialPort, public LineWatch {
 public:
  void Open(int n) override { open = true, number = n; }
  void OpenDevice(const std::string& d) override { open = true, device = d; }
  bool IsOpen() const override { return open; }
  size_t Waiting() override { return incoming.size(); }
  std::string Take(size_t n) override;
  void Write(std::string_view bytes) override;
  void Close() override { open = false; }
  unsigned long LineLosses() const override { return losses; }
  size_t LastWriteSent() const override { return lastWriteSent; }
  double QuietGap() const override { return quietGap; }
  size_t WaitingBeforeLoss() override { return std::min(beforeLoss, incoming.size()); }
  ControlResult SetControl(LineControl which, bool on, std::string& why) override {
    controls.emplace_back(which, on);
    if (controlResult != ControlResult::kDone) why = "refused by the fake";
    return controlResult;
  }
  void WakeFrom(size_t) override {}
  int BeginIdleWatch() override { return -1; }
  void EndIdleWatch(bool) override {}
  void HandBackLater() override {}
  void StopIdleWatching() override {}

  // When the bytes sent since the last answer end with `trigger`, `reply` becomes waiting.
  void Answer(std::string trigger, std::string reply) {
    answers.emplace_back(std::move(trigger), std::move(reply));
  }

  bool open = false;
  int number = 0;
  std::string device;               // the device named to OpenDevice
  std::string sent;                 // every byte written, in order
  std::string incoming;             // bytes waiting in the receive buffer
  std::vector<std::string> writes;  // each Write call's bytes
  std::vector<std::pair<std::string, std::string>> answers;
  size_t matchedUpTo = 0;
  unsigned long losses = 0;
  // Called before each Write keeps its bytes; it may lose the line (`losses`) and say how many
  // of them went (`lastWriteSent`), the rest then not kept.
  std::function<void(std::string_view)> beforeWrite;
  size_t lastWriteSent = 0;
  double quietGap = 0;    // the line's own quiet gap (0: the usual)
  size_t beforeLoss = 0;  // of the incoming bytes, those that came before the last loss
  std::vector<std::pair<LineControl, bool>> controls;  // each SetControl, in order
  ControlResult controlResult = ControlResult::kDone;
};

// Records failure codes and returns, as a handled failure does.
class RecordingFailures : public FailureSink {
 public:
  void HandleFailure(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

// Disk files that hold nothing; tests that touch disk files put real ones in place, or derive
// from these to watch one operation.
class NoFiles : public Files {
 public:
  bool OpenForWriting(int, const std::string&) override { return true; }
  bool EmptyForWriting(int) override { return true; }
  bool OpenForAppend(int, const std::string&) override { return true; }
  bool OpenForReading(int, const std::string&) override { return true; }
  bool IsOpen(int) const override { return false; }
  int64_t Length(int) override { return 0; }
  std::string Read(int, size_t) override { return ""; }
  bool Write(int, std::string_view) override { return true; }
  void Close(int) override {}
  void CloseAll() override {}
  std::vector<DirEntry> Search(const std::string&) override { return {}; }
  int64_t FreeBytes(const std::string&) override { return 0; }
};

// A session wired to the fakes; disk files are given (a real one on a temporary directory) or
// none at all.
struct Rig {
  explicit Rig(std::unique_ptr<Files> diskFiles = nullptr);
  FakeKeyboard keyboard;
  FakeDisplay display;
  FakeClock clock;
  FakePort port;
  std::unique_ptr<Files> files;
  RecordingFailures recorded;
  Session s;
};

}  // namespace tav::test
