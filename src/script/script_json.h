// JSON text for the commands' --json and --format json output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tav {

// A JSON string: quotes, backslashes and control characters escaped; bytes from 0x80 on, which
// are no UTF-8 a board is known to send, as \u00XX (their code page 437 value).
inline std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace tav
