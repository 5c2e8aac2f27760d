// The key decoder: xterm, VT and Linux console key sequences with their modifiers, xterm's
// modifyOtherKeys and the kitty keyboard protocol, Alt+letter, UTF-8 typed characters, pastes.
#include "term/key_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/cp437.h"
#include "model/pc_keys.h"
#include "ports/keyboard.h"

namespace tav {
namespace {

constexpr char kEsc = 0x1B;

std::string Ext(int scan) {
  return ExtendedKey(scan);
}

constexpr int kShiftTab = 15;
// The PC's Alt with Backspace, Enter and Tab.
constexpr int kAltBackspace = 14, kAltEnter = 28, kAltTab = 165;
// Ctrl-@ (Ctrl-Space, Ctrl-2) is the PC's extended key 3.
constexpr int kCtrlAt = 3;

constexpr std::string_view kPasteEnd = "\x1b[201~";

// Returns the key of a shifted character on a US keyboard ('!' is Shift-1); other characters
// are their own key.
unsigned char UnshiftedKey(unsigned char c) {
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
  static constexpr std::string_view kKeys = "1234567890-=[];'`\\,./";
  const size_t i = kShifted.find(static_cast<char>(c));
  return i == std::string_view::npos ? c : static_cast<unsigned char>(kKeys[i]);
}

// Returns a key that xterm's modifyOtherKeys ("ESC [ 27 ; m ; code ~") or the kitty keyboard
// protocol ("ESC [ code ; m u") tells apart, as the PC keyboard gives it: the character `code`
// with modifier parameter `modifiers`. Returns an empty key where the PC has no code for it.
std::string OtherKey(int code, int modifiers) {
  const int bits = modifiers > 1 ? modifiers - 1 : 0;
  const bool alt = (bits & (kAltBit | kMetaBit)) != 0, ctrl = (bits & kCtrlBit) != 0;
  switch (code) {
    case 27:
      return std::string(1, kEsc);
    case 13:
      return alt ? Ext(kAltEnter) : ctrl ? "\n" : "\r";  // Ctrl-Enter is the byte 10
    case 8:
    case 127:
      return alt ? Ext(kAltBackspace) : ctrl ? "\x7f" : "\x08";  // Ctrl-Backspace is 127
    case 9:
      return alt ? Ext(kAltTab) : (bits & kShiftBit) ? Ext(kShiftTab) : "\t";
    case 32:
      return ctrl ? Ext(kCtrlAt) : " ";
    default:
      break;
  }
  if (code <= 0 || code > 0x10FFFF) return {};
  // The kitty protocol's keypad keys: the characters, and the cursor keys as the others.
  constexpr int kKeypadFirst = 57399;
  constexpr std::string_view kKeypadChars = "0123456789./*-+\r=,";
  if (code >= kKeypadFirst && code < kKeypadFirst + static_cast<int>(kKeypadChars.size())) {
    return OtherKey(static_cast<unsigned char>(kKeypadChars[code - kKeypadFirst]), modifiers);
  }
  // Left, Right, Up, Down, PgUp, PgDn, Home, End, Ins, Del: xterm's final letter or number.
  constexpr std::string_view kKeypadFinals = "DCAB~~HF~~";
  constexpr int kKeypadTildes[] = {0, 0, 0, 0, 5, 6, 0, 0, 2, 3};
  if (const int k = code - (kKeypadFirst + static_cast<int>(kKeypadChars.size()));
      k >= 0 && k < static_cast<int>(kKeypadFinals.size())) {
    const int scan = kKeypadFinals[k] == '~' ? ScanOfTilde(kKeypadTildes[k], modifiers)
                                             : ScanOfFinal(kKeypadFinals[k], modifiers);
    return Ext(scan);
  }
  if (alt) {
    const int scan = code < 128 ? AltScan(UnshiftedKey(static_cast<unsigned char>(code))) : 0;
    return scan != 0 ? Ext(scan) : std::string();
  }
  if (ctrl && code < 128) {
    if (code == '2' || code == '@') return Ext(kCtrlAt);
    if (code == '6') return "\x1e";
    if (code == '-' || code == '/') return "\x1f";
    if ((code >= 'a' && code <= 'z') || (code >= '@' && code <= '_')) {
      return std::string(1, static_cast<char>(code & 0x1f));
    }
  }
  if (code < 128) return std::string(1, static_cast<char>(code));
  if (code >= 0xE000 && code <= 0xF8FF) return {};  // the kitty protocol's own keys
  const int b = cp437::ByteFor(static_cast<char32_t>(code));
  return b >= 0x80 ? std::string(1, static_cast<char>(b)) : std::string();
}

// Returns the character of a numeric keypad key in application mode, "ESC O j" to "ESC O y"
// and "ESC O M", by its final letter; 0 for any other letter.
char KeypadChar(char final) {
  static constexpr std::string_view kFrom = "jklmnopqrstuvwxyM";
  static constexpr std::string_view kTo = "*+,-./0123456789\r";
  const size_t i = kFrom.find(final);
  return i == std::string_view::npos ? '\0' : kTo[i];
}

// Returns the wheel's key for a mouse report's button number (modifier bits 4, 8, 16 aside): up
// 64, down 65; empty for every other button.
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

// Decodes a mouse report at the start of `in` ("ESC [ <" SGR, or "ESC [ M" and three bytes):
// returns the bytes it takes (0: not complete yet) and puts the wheel's key in `key`; drops every
// other report. Returns npos when `in` is no mouse report.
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
    // Makes lone ESC presses ESC keys.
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
    if (pasting_) {
      at = TakePaste(at);
      if (pasting_) break;
      continue;
    }
    std::string key;
    const size_t used = DecodeOne(std::string_view(pending_).substr(at), key);
    if (used == 0) break;
    if (!key.empty()) keys_.push_back(std::move(key));
    at += used;
  }
  pending_.erase(0, at);
}

size_t KeyDecoder::TakePaste(size_t at) {
  const size_t end = pending_.find(kPasteEnd, at);
  size_t upTo = end;
  if (end == std::string::npos) {
    // Keeps what may be the start of the end's sequence for the next bytes.
    upTo = pending_.size();
    for (size_t keep = std::min(kPasteEnd.size() - 1, pending_.size() - at); keep > 0; --keep) {
      if (std::string_view(pending_).substr(pending_.size() - keep) == kPasteEnd.substr(0, keep)) {
        upTo = pending_.size() - keep;
        break;
      }
    }
  }
  paste_.append(pending_, at, upTo - at);
  if (end == std::string::npos) return upTo;
  pasting_ = false;
  // Turns the pasted text into what the board takes: every line end (CR, LF or CR LF) one CR,
  // characters above ASCII into code page 437 as typed ones are, control bytes as they are.
  std::string text(kPasteKey);
  for (size_t i = 0; i < paste_.size();) {
    const auto c = static_cast<unsigned char>(paste_[i]);
    if (c == '\r' || c == '\n') {
      text += '\r';
      i += c == '\r' && i + 1 < paste_.size() && paste_[i + 1] == '\n' ? 2 : 1;
    } else if (c < 0x80) {
      text += static_cast<char>(c);
      ++i;
    } else {
      std::string glyph;
      const size_t used = DecodeHighByte(std::string_view(paste_).substr(i), glyph);
      if (used == 0) break;  // a character cut off at the paste's end
      text += glyph;
      i += used;
    }
  }
  paste_.clear();
  keys_.push_back(std::move(text));
  return end + kPasteEnd.size();
}

size_t KeyDecoder::DecodeOne(std::string_view in, std::string& key) {
  const auto c = static_cast<unsigned char>(in[0]);
  if (c == kEsc) return DecodeEscape(in, key);
  if (c == 0x08 && otherKeysTold_ && backspace_ == 0x7F) {
    key.assign(1, '\x7f');  // Ctrl-Backspace, told apart
  } else if (c == 0x7F || c == 0x08) {
    key.assign(1, '\x08');  // both backspace conventions are the PC's Backspace
  } else if (c == 0) {
    key = Ext(kCtrlAt);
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

size_t KeyDecoder::DecodeCsi(std::string_view in, std::string& key) {
  // Parameters (a sub-parameter after ':' is passed over), a private marker, intermediate
  // bytes, one final byte.
  size_t i = 2;
  std::vector<int> params{0};
  char marker = 0;
  bool intermediate = false, sub = false;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b >= '0' && b <= '9') {
      // A parameter past any key's number stays there, however many digits follow.
      if (!sub && params.back() < 10000000) params.back() = params.back() * 10 + (b - '0');
    } else if (b == ';') {
      params.push_back(0);
      sub = false;
    } else if (b == ':') {
      sub = true;
    } else if (b >= 0x3C && b <= 0x3F) {
      marker = static_cast<char>(b);  // reports and answers, never a key
    } else if (b >= 0x20 && b <= 0x2F) {
      intermediate = true;
    } else {
      break;
    }
    ++i;
  }
  if (i >= in.size()) return 0;
  const auto final = static_cast<unsigned char>(in[i]);
  if (final < 0x40 || final > 0x7E) return i;  // broken sequence: drop it, keep the byte
  if (marker == '?' && final == 'u') {
    kittyAnswered_ = true;  // the terminal speaks the kitty keyboard protocol
    return i + 1;
  }
  if (marker == '>' && final == 'm' && params.size() == 2 && params[0] == 4) {
    otherKeysTold_ = params[1] == 2;  // modifyOtherKeys is in force at level 2
    return i + 1;
  }
  if (marker != 0 || intermediate) return i + 1;
  const int modifiers = params.size() > 1 ? params[1] : 1;
  if (final == '~' && params[0] == 200) {
    pasting_ = true;
    return i + 1;
  }
  if (final == '~' && params[0] == 27 && params.size() >= 3) {
    key = OtherKey(params[2], params[1]);
  } else if (final == 'u') {
    key = OtherKey(params[0], modifiers);
  } else if (final == '~' && modifiers == 2 && (params[0] == 5 || params[0] == 6)) {
    // Shift-PgUp / Shift-PgDn page through the terminal area's history.
    key = std::string(params[0] == 5 ? kPageBackKey : kPageForwardKey);
  } else if (final == '~') {
    if (const int scan = ScanOfTilde(params[0], modifiers); scan != 0) key = Ext(scan);
  } else if (params[0] <= 1) {
    if (const int scan = ScanOfFinal(static_cast<char>(final), modifiers); scan != 0) {
      key = Ext(scan);
    }
  }
  return i + 1;
}

size_t KeyDecoder::DecodeEscape(std::string_view in, std::string& key) {
  if (in.size() < 2) return 0;
  const char second = in[1];
  if (second == kEsc) {
    // A sequence of its own follows: this ESC was pressed alone, just before that key.
    key = std::string(1, kEsc);
    return 1;
  }
  if (second == 'O') {
    // SS3: an optional modifier number, then the final letter.
    size_t i = 2;
    int modifiers = 0;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
      if (modifiers < 100) modifiers = modifiers * 10 + (in[i] - '0');
      ++i;
    }
    if (i >= in.size()) return 0;
    const char final = in[i];
    if (const int scan = ScanOfFinal(final, modifiers); scan != 0) {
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
      if (in[3] >= 'A' && in[3] <= 'E') key = Ext(ScanOfTilde(11 + (in[3] - 'A'), 1));
      return 4;
    }
    return DecodeCsi(in, key);
  }
  // ESC and a character: Alt with that key, as the PC gives it: Alt with a shifted key or with
  // Ctrl and a letter is Alt with the key itself; Alt with a key the PC has no Alt code for
  // (the blank, a character above ASCII) is that key.
  const auto c = static_cast<unsigned char>(second);
  int scan = AltScan(UnshiftedKey(c));
  if (c >= 1 && c <= 26) scan = AltScan(static_cast<unsigned char>('a' + c - 1));
  if (c == '\r') scan = kAltEnter;
  if (c == 0x7F || c == 0x08) scan = kAltBackspace;
  if (c == '\t') scan = kAltTab;
  if (scan != 0) {
    key = Ext(scan);
    return 2;
  }
  const size_t used = DecodeOne(in.substr(1), key);
  return used == 0 ? 0 : 1 + used;
}

}  // namespace tav
