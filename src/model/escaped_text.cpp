// Control characters of outside text as printable escapes.
#include "model/escaped_text.h"

namespace tav {
namespace {

// The length of the valid UTF-8 sequence of a printable character at the start of `text`, or 0:
// an overlong or cut form, a surrogate, a code past U+10FFFF, or a C1 control (U+0080-U+009F),
// which a terminal would obey.
size_t PrintableUtf8(std::string_view text) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = at(0);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    if (b == 0xC2) low = 0xA0;  // U+0080-U+009F are the C1 controls
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  }
  if (n == 0 || text.size() < n || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      if (const size_t n = PrintableUtf8(text.substr(i)); n > 0) {
        out += text.substr(i, n);
        i += n;
        continue;
      }
    }
    ++i;
    if (b == 0x1B) {
      out += "\\e";
    } else if (b == 0x07) {
      out += "\\a";
    } else if (b < 0x20 || b >= 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace tav
