// The keyboard: PC-style keys, one byte for an ordinary key, or 0 and the PC scan code for an
// extended key (F1 is "\0;", that is 0 and 59).
#pragma once

#include <string>
#include <string_view>

namespace tav {

// The keys that scroll the terminal area through its history: the mouse wheel (one notch) and
// Shift-PgUp / Shift-PgDn (a page). They are the program's own, no PC key sends them, and they
// never go to the board.
inline constexpr std::string_view kWheelUpKey{"\0\xF0", 2};
inline constexpr std::string_view kWheelDownKey{"\0\xF1", 2};
inline constexpr std::string_view kPageBackKey{"\0\xF2", 2};
inline constexpr std::string_view kPageForwardKey{"\0\xF3", 2};
inline bool IsScrollKey(std::string_view key) {
  return key == kWheelUpKey || key == kWheelDownKey || key == kPageBackKey ||
         key == kPageForwardKey;
}

// A paste from the terminal (bracketed paste): this prefix and the pasted text, as the bytes for
// the board (line ends as CR, characters in code page 437). It is text, never a command key.
inline constexpr std::string_view kPasteKey{"\0\xF4", 2};
inline bool IsPasteKey(std::string_view key) {
  return key.size() >= 2 && key.substr(0, 2) == kPasteKey;
}
inline std::string_view PastedText(std::string_view key) {
  return key.substr(2);
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether a key is waiting, without taking it.
  virtual bool KeyWaiting() = 0;
  // Takes one key, waiting for it when none is there; before such a wait it brings the terminal
  // up to date.
  virtual std::string ReadKey() = 0;
  // Blocks until a key is waiting, `fd` (if not -1) is readable, or `timeoutMs` has passed
  // (-1: no limit). Brings the terminal up to date first. Never spins.
  virtual void WaitForKeyOr(int fd, int timeoutMs) = 0;
  // The same wait, leaving the terminal as it is (the loop holds a frame back meanwhile, or has
  // just drawn it); it also ends when `alsoFd` (if not -1) is readable. Returns false when
  // `alsoFd` was seen not readable as the wait ended (true when it was, or may have been).
  virtual bool WaitUndrawn(int fd, int timeoutMs, int alsoFd = -1) {
    (void)alsoFd;
    WaitForKeyOr(fd, timeoutMs);
    return true;
  }
  // When an ESC has arrived whose escape delay still runs (it may yet start a key's sequence),
  // waits until the delay tells which key it is; otherwise returns at once. A keyboard without
  // an escape delay has nothing to wait for.
  virtual void WaitOutEscape() {}
};

}  // namespace tav
