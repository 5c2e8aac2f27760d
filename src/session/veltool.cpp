// The shared screen routines that are not templates.
#include "session/veltool.h"

#include <cmath>

#include "ports/keyboard.h"
#include "session/number_text.h"
#include "session/session.h"

namespace tav {

std::string CentreText(std::string_view text, int width) {
  const int d = width - static_cast<int>(text.size());
  if (d < 0) return std::string(text.substr(0, width));
  const int left = static_cast<int>(RoundHalfEven(d / 2.0));
  return std::string(left, ' ') + std::string(text) + std::string(d - left, ' ');
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned char u = c;
    if (c >= 'a' && c <= 'z') u = c - 'a' + 'A';
    switch (c) {
      case 0x84:
        u = 0x8E;
        break;  // ä
      case 0x94:
        u = 0x99;
        break;  // ö
      case 0x81:
        u = 0x9A;
        break;  // ü
      case 0x82:
        u = 0x90;
        break;  // é
      case 0xA4:
        u = 0xA5;
        break;  // ñ
      case 0x86:
        u = 0x8F;
        break;  // å
      case 0x87:
        u = 0x80;
        break;  // ç
      default:
        break;
    }
    ch = static_cast<char>(u);
  }
  return out;
}

std::string WaitKey(Session& s) {
  // A turn of the mouse wheel is no key: a table or a graph does not end under it.
  std::string key = s.io.keyboard.ReadKey();
  while (IsScrollKey(key)) key = s.io.keyboard.ReadKey();
  return UpperCase(key);
}

int LibraryVersion() {
  return kLibraryVersion;
}

}  // namespace tav
