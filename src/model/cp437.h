// The code page 437 glyph table: every byte's PC glyph as a Unicode code point, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav::cp437 {

// The Unicode code point of a byte's PC glyph (0x00 and 0xFF show as a blank, 0x03 as ♥).
char32_t Glyph(uint8_t b);
// The same glyph encoded as UTF-8.
std::string_view GlyphUtf8(uint8_t b);
// The byte whose glyph is the code point, or -1 when code page 437 has no such glyph.
int ByteFor(char32_t cp);
// Converts UTF-8 text into code page 437 bytes; ASCII stays as it is, an unknown glyph becomes '?'.
// Lets the program write its box characters readably: Cp437(" │ TAV Terminal │").
std::string FromUtf8(std::string_view utf8);

}  // namespace tav::cp437

namespace tav {
inline std::string Cp437(std::string_view utf8) {
  return cp437::FromUtf8(utf8);
}
}  // namespace tav
