// Turns the raw bytes a terminal sends for keys into PC keys: one byte for an ordinary key, or 0
// and the PC scan code for an extended key (function and cursor keys, Alt+letter).
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tav {

// How long a lone ESC waits for the rest of a sequence before it counts as the ESC key: 100 ms,
// or the milliseconds in `escDelay` (the ESCDELAY variable of curses programs) when that is a
// plain number.
int EscapeDelayMs(const char* escDelay);

class KeyDecoder {
 public:
  // How the terminal encodes typed characters above ASCII.
  enum class Encoding { kUtf8, kLatin1 };

  explicit KeyDecoder(Encoding encoding = Encoding::kUtf8) : encoding_(encoding) {}

  // Takes bytes as they come from the terminal; a sequence may be split over several calls.
  void Feed(std::string_view bytes);
  // No byte followed for the escape delay: a lone ESC is the ESC key; of an unfinished escape
  // sequence the ESC is dropped and the bytes after it are the keys they are. A typed character
  // still missing bytes goes on waiting for them.
  void TimeoutPassed();

  // Whether an unfinished escape sequence waits for more bytes (the caller runs the escape
  // delay); a partial typed character waits without a delay.
  bool Pending() const { return !pending_.empty() && pending_[0] == '\x1b'; }
  bool HasKey() const { return !keys_.empty(); }
  // Whether `key` is among the decoded keys waiting.
  bool Holds(std::string_view key) const {
    for (const std::string& k : keys_)
      if (k == key) return true;
    return false;
  }
  // The oldest decoded key; only when HasKey().
  std::string TakeKey();

 private:
  // Decodes one key from the start of pending_. Returns the bytes it used (0: needs more); `key`
  // stays empty for a sequence that is dropped.
  size_t DecodeOne(std::string_view in, std::string& key) const;
  size_t DecodeEscape(std::string_view in, std::string& key) const;
  size_t DecodeHighByte(std::string_view in, std::string& key) const;
  void Run();

  Encoding encoding_;
  std::string pending_;
  std::deque<std::string> keys_;
};

}  // namespace tav
