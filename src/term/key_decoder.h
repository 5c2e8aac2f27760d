// Turns the raw bytes a terminal sends for keys into PC keys: one byte for an ordinary key, or 0
// and the PC scan code for an extended key (function and cursor keys with their modifiers,
// Alt+letter); a bracketed paste into one paste key.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace tav {

// Returns how long a lone ESC waits for the rest of a sequence before it counts as the ESC key:
// 100 ms, or the milliseconds in `escDelay` (the ESCDELAY variable of curses programs) when that
// is a plain number.
int EscapeDelayMs(const char* escDelay);

class KeyDecoder {
 public:
  // How the terminal encodes typed characters above ASCII.
  enum class Encoding { kUtf8, kLatin1 };

  explicit KeyDecoder(Encoding encoding = Encoding::kUtf8) : encoding_(encoding) {}

  // Takes bytes as they come from the terminal; a sequence may be split over several calls.
  void Feed(std::string_view bytes);
  // Ends the escape delay, after which no byte followed: makes a lone ESC the ESC key; drops the
  // ESC of an unfinished escape sequence and decodes the bytes after it as the keys they are. A
  // typed character still missing bytes goes on waiting for them.
  void TimeoutPassed();

  // Returns whether an unfinished escape sequence waits for more bytes (the caller runs the escape
  // delay); a partial typed character waits without a delay.
  bool Pending() const { return !pasting_ && !pending_.empty() && pending_[0] == '\x1b'; }
  bool HasKey() const { return !keys_.empty(); }
  // Returns whether `key` is among the decoded keys waiting.
  bool Holds(std::string_view key) const {
    for (const std::string& k : keys_)
      if (k == key) return true;
    return false;
  }
  // Takes the oldest decoded key; call it only when HasKey(). A paste is one key: kPasteKey and its
  // text.
  std::string TakeKey();
  // Returns whether the terminal has answered the kitty keyboard protocol's question ("ESC [ ? u")
  // since the last call.
  bool TakeKittyAnswer() { return std::exchange(kittyAnswered_, false); }
  // Sets what the terminal's Backspace key sends (the tty's erase character). Where it is 0x7F and
  // the terminal has said that it reports modified keys (its answer "ESC [ > 4 ; 2 m" to
  // xterm's question), the byte 8 comes only from Ctrl-Backspace (Ctrl-H comes as a sequence)
  // and is the PC's Ctrl-Backspace, 127. Elsewhere both bytes are the Backspace key.
  void SetBackspaceByte(char erase) { backspace_ = erase; }

 private:
  // Decodes one key from the start of pending_. Returns the bytes it used (0: needs more); `key`
  // stays empty for a sequence that is dropped.
  size_t DecodeOne(std::string_view in, std::string& key);
  size_t DecodeEscape(std::string_view in, std::string& key);
  size_t DecodeCsi(std::string_view in, std::string& key);
  // Inside a paste: takes its text from pending_ at `at` up to the paste's end, or as far as
  // there is; returns where it stopped.
  size_t TakePaste(size_t at);
  size_t DecodeHighByte(std::string_view in, std::string& key) const;
  void Run();

  Encoding encoding_;
  std::string pending_;
  std::deque<std::string> keys_;
  bool pasting_ = false;
  std::string paste_;
  bool kittyAnswered_ = false;
  char backspace_ = 0;
  bool otherKeysTold_ = false;
};

}  // namespace tav
