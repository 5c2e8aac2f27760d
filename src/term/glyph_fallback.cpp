// The stand-ins for code page 437 glyphs on terminals whose character set lacks them.
#include "term/glyph_fallback.h"

#include <string_view>

namespace tav {
namespace {

// Bytes 0x00-0x1F, then 0x80-0xFF, sixteen to a row.
constexpr std::string_view kLow =
    " oo****.#o#*****"   // 00 ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!PS_|^v><L-^v";  // 10 ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
constexpr std::string_view kHigh =
    "CueaaaaceeeiiiAA"   // 80 Çüéâäàåçêëèïîì ÄÅ
    "EaAooouuyOUcLYPf"   // 90 ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--//!<>"   // A0 áíóúñÑªº¿⌐¬½¼¡«»
    "###|++++++|+++++"   // B0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++=++"   // C0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#####"   // D0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "aBGpSsutFOOd8fen"   // E0 αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><()/~o..vn2# ";  // F0 ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■
static_assert(kLow.size() == 32 && kHigh.size() == 128);

}  // namespace

char AcsLetter(uint8_t b) {
  switch (b) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return 'a';  // shades: checker board
    case 0xB3:
    case 0xBA:
      return 'x';
    case 0xC4:
    case 0xCD:
      return 'q';
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return 'u';
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return 't';
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return 'v';
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return 'w';
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return 'n';
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return 'l';
    case 0xBF:
    case 0xB7:
    case 0xB8:
    case 0xBB:
      return 'k';
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return 'm';
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return 'j';
    case 0xDB:
      return '0';  // full block
    case 0xF8:
      return 'f';  // degree
    case 0xF1:
      return 'g';  // plus-minus
    case 0x07:
    case 0xF9:
    case 0xFA:
      return '~';  // bullet
    case 0x04:
      return '`';  // diamond
    case 0x1B:
      return ',';
    case 0x1A:
      return '+';
    case 0x18:
      return '-';
    case 0x19:
      return '.';
    case 0xF3:
      return 'y';
    case 0xF2:
      return 'z';
    case 0xE3:
      return '{';
    case 0x9C:
      return '}';
    default:
      return 0;
  }
}

char AsciiFallback(uint8_t b) {
  if (b < 0x20) return kLow[b];
  if (b < 0x7F) return static_cast<char>(b);
  if (b == 0x7F) return '^';  // ⌂
  return kHigh[b - 0x80];
}

}  // namespace tav
