// The key decoder: xterm, VT and Linux console key sequences, Alt+letter, UTF-8 typed characters.
#include "term/key_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/cp437.h"
#include "ports/keyboard.h"

namespace tav {
namespace {

constexpr char kEsc = 0x1B;

std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// PC scan codes.
constexpr int kF1 = 59, kF11 = 133, kF12 = 134;
constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
              kPgDn = 81, kIns = 82, kDel = 83, kShiftTab = 15;

// Scan codes of the letter keys a-z, for Alt+letter.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt+digit keys 1-9, 0 are 120-129 on a PC.
int AltScan(unsigned char c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

// The key of the final letter of "ESC [ ... x" and "ESC O x" (0: not a key).
int LetterKey(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    case 'Z':
      return kShiftTab;
    default:
      return 0;
  }
}

// The key of "ESC [ n ~".
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kF1 + 5 + (n - 17);
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
}

// The keys of the numeric keypad in application mode, "ESC O j" to "ESC O y" and "ESC O M".
char KeypadChar(char final) {
  static constexpr std::string_view kFrom = "jklmnopqrstuvwxyM";
  static constexpr std::string_view kTo = "*+,-./0123456789\r";
  const size_t i = kFrom.find(final);
  return i == std::string_view::npos ? '\0' : kTo[i];
}

// The wheel in a mouse report's button number (modifier bits 4, 8, 16 aside): up 64, down 65.
std::string WheelKey(int button) {
  switch (button & ~(4 | 8 | 16)) {
    case 64:
      return std::string(kWheelUpKey);
    case 65:
      return std::string(kWheelDownKey);
    default:
      return "";  // clicks, releases, moves: not ours
  }
}

// A mouse report at the start of `in` ("ESC [ <" SGR, or "ESC [ M" and three bytes): the bytes it
// takes (0: not complete yet), with the wheel's key in `key`; every other report is dropped.
// Returns npos when `in` is no mouse report.
size_t DecodeMouse(std::string_view in, std::string& key) {
  if (in.size() < 3) return in.size() < 2 || in[1] == '[' ? 0 : std::string_view::npos;
  if (in[1] != '[') return std::string_view::npos;
  if (in[2] == 'M') {
    if (in.size() < 6) return 0;
    key = WheelKey(static_cast<unsigned char>(in[3]) - 32);
    return 6;
  }
  if (in[2] != '<') return std::string_view::npos;
  int button = 0;
  size_t i = 3;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    if (button < 10000) button = button * 10 + (in[i] - '0');
    ++i;
  }
  while (i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) ++i;
  if (i >= in.size()) return 0;
  if (in[i] == 'M') key = WheelKey(button);  // 'm' is a release
  return in[i] == 'M' || in[i] == 'm' ? i + 1 : i;
}

}  // namespace

int EscapeDelayMs(const char* escDelay) {
  constexpr int kDefaultMs = 100, kLongestMs = 10000;
  if (escDelay == nullptr || *escDelay < '0' || *escDelay > '9') return kDefaultMs;
  char* end = nullptr;
  const long ms = std::strtol(escDelay, &end, 10);
  if (*end != '\0') return kDefaultMs;
  return ms > kLongestMs ? kLongestMs : static_cast<int>(ms);
}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  Run();
}

void KeyDecoder::TimeoutPassed() {
  // Every byte waiting came before the delay began, so an ESC that the bytes after a dropped one
  // leave waiting has had its delay too: the same rules again, until none waits. A partial
  // character waits for its bytes however long they take.
  while (Pending()) {
    // Lone ESC presses are ESC keys.
    if (pending_.find_first_not_of(kEsc) == std::string::npos) {
      for (size_t i = 0; i < pending_.size(); ++i) keys_.push_back(std::string(1, kEsc));
      pending_.clear();
      return;
    }
    // An ESC with the start of a sequence that never ended: what followed the ESC was typed
    // (ESC [ and then nothing is the '[' key). The ESC itself is dropped, never taken as the ESC
    // key: it may be the start of a key whose rest a slow link lost, and ESC quits.
    pending_.erase(0, 1);
    Run();
  }
}

std::string KeyDecoder::TakeKey() {
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

void KeyDecoder::Run() {
  size_t at = 0;
  while (at < pending_.size()) {
    std::string key;
    const size_t used = DecodeOne(std::string_view(pending_).substr(at), key);
    if (used == 0) break;
    if (!key.empty()) keys_.push_back(std::move(key));
    at += used;
  }
  pending_.erase(0, at);
}

size_t KeyDecoder::DecodeOne(std::string_view in, std::string& key) const {
  const auto c = static_cast<unsigned char>(in[0]);
  if (c == kEsc) return DecodeEscape(in, key);
  if (c == 0x7F || c == 0x08) {
    key.assign(1, '\x08');  // both backspace conventions are the PC's Backspace
  } else if (c == 0) {
    key = Ext(3);  // Ctrl-@ (Ctrl-Space) is the PC's extended key 3
  } else if (c < 0x80) {
    key = std::string(1, static_cast<char>(c));
  } else {
    return DecodeHighByte(in, key);
  }
  return 1;
}

size_t KeyDecoder::DecodeHighByte(std::string_view in, std::string& key) const {
  const auto c = static_cast<unsigned char>(in[0]);
  char32_t cp = 0;
  size_t len = 1;
  if (encoding_ == Encoding::kLatin1) {
    cp = c;
  } else {
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return 1;  // a stray continuation byte
    }
    for (size_t i = 1; i < len; ++i) {
      if (i >= in.size()) return 0;
      const auto d = static_cast<unsigned char>(in[i]);
      if ((d & 0xC0) != 0x80) return i;  // broken character: drop what came so far
      cp = (cp << 6) | (d & 0x3F);
    }
  }
  // Only characters above ASCII: a typed glyph must not turn into a control key.
  const int b = cp437::ByteFor(cp);
  if (b >= 0x80) key = std::string(1, static_cast<char>(b));
  return len;
}

size_t KeyDecoder::DecodeEscape(std::string_view in, std::string& key) const {
  if (in.size() < 2) return 0;
  const char second = in[1];
  if (second == kEsc) {
    // A sequence of its own follows: this ESC was pressed alone, just before that key.
    key = std::string(1, kEsc);
    return 1;
  }
  if (second == 'O') {
    // SS3: an optional modifier digit, then the final letter.
    size_t i = 2;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') ++i;
    if (i >= in.size()) return 0;
    const char final = in[i];
    if (const int scan = LetterKey(final); scan != 0) {
      key = Ext(scan);
    } else if (const char k = KeypadChar(final); k != 0) {
      key = std::string(1, k);
    }
    return i + 1;
  }
  if (second == '[') {
    if (const size_t used = DecodeMouse(in, key); used != std::string_view::npos) return used;
    // Linux console function keys: ESC [ [ A to ESC [ [ E are F1-F5.
    if (in.size() >= 3 && in[2] == '[') {
      if (in.size() < 4) return 0;
      if (in[3] >= 'A' && in[3] <= 'E') key = Ext(kF1 + (in[3] - 'A'));
      return 4;
    }
    // CSI: parameter bytes, intermediate bytes, one final byte.
    size_t i = 2;
    std::vector<int> params{0};
    bool privateMarker = false;
    while (i < in.size()) {
      const auto b = static_cast<unsigned char>(in[i]);
      if (b >= '0' && b <= '9') {
        // A parameter past any key's number stays there, however many digits follow.
        if (params.back() < 10000) params.back() = params.back() * 10 + (b - '0');
      } else if (b == ';' || b == ':') {
        params.push_back(0);
      } else if ((b >= 0x3C && b <= 0x3F) || (b >= 0x20 && b <= 0x2F)) {
        privateMarker = true;  // mouse and other reports, never a key
      } else {
        break;
      }
      ++i;
    }
    if (i >= in.size()) return 0;
    const auto final = static_cast<unsigned char>(in[i]);
    if (final < 0x40 || final > 0x7E) return i;  // broken sequence: drop it, keep the byte
    if (privateMarker) return i + 1;
    int scan = 0;
    if (final == '~' && params.size() == 2 && params[1] == 2 &&
        (params[0] == 5 || params[0] == 6)) {
      // Shift-PgUp / Shift-PgDn page through the terminal area's history.
      key = std::string(params[0] == 5 ? kPageBackKey : kPageForwardKey);
      return i + 1;
    }
    if (final == '~') {
      scan = TildeKey(params[0]);
    } else if (params[0] <= 1) {
      scan = LetterKey(static_cast<char>(final));  // modifiers (ESC [ 1 ; 5 A) are ignored
    }
    if (scan != 0) key = Ext(scan);
    return i + 1;
  }
  // ESC and a character: Alt with that key.
  if (const int scan = AltScan(static_cast<unsigned char>(second)); scan != 0) key = Ext(scan);
  return 2;
}

}  // namespace tav
