// Control characters of outside text as printable escapes.
#include "model/escaped_text.h"

namespace tav {

// Copies text byte by byte, writing control bytes as visible escapes; the two hex digits are the
// byte's high and low four bits, so 0x7F comes out as \x7F.
std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      out += "\\e";
    } else if (b == 0x07) {
      out += "\\a";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tav
