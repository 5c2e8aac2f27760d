// The console font reader on files made here: a whole PSF2 font is read, one whose header claims
// too large a glyph or more glyphs than the file holds is refused, never read past its end.
#include "model/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tav {
namespace {

void Put32(std::string& d, uint32_t v) {
  for (int i = 0; i < 4; ++i) d += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A PSF2 file of `count` glyphs of `width` x `height` as its header says, with `glyphBytes`
// bytes of glyphs after it; every glyph row 0x18.
std::string Psf2(uint32_t count, uint32_t width, uint32_t height, uint32_t charSize,
                 size_t glyphBytes) {
  std::string d;
  for (uint32_t v : {0x864AB572u, 0u, 32u, 0u, count, charSize, height, width}) Put32(d, v);
  d.append(glyphBytes, '\x18');
  return d;
}

TEST(BitmapFont, Psf2HeadersTheFileCannotHoldAreRefused) {
  const struct {
    const char* what;
    std::string bytes;
    bool read;
  } cases[] = {
      {"a whole 8 x 16 font", Psf2(256, 8, 16, 16, 256 * 16), true},
      {"one glyph short", Psf2(256, 8, 16, 16, 255 * 16), false},
      {"a glyph larger than its size", Psf2(256, 8, 16, 8, 256 * 8), false},
      // height x bytes per row wraps to 2 in 32 bits
      {"a height that wraps the glyph size", Psf2(1, 16, 0x80000001u, 2, 2), false},
      {"a width that wraps its row", Psf2(1, 0xFFFFFFFFu, 1, 1, 1), false},
      // glyphs of no bytes: four thousand million of them would "fit" an empty file
      {"glyphs of no width", Psf2(0xFFFFFFFFu, 0, 16, 0, 0), false},
  };
  for (const auto& c : cases) {
    const auto font = BitmapFont::FromFile({"font.psf", c.bytes});
    EXPECT_EQ(font != nullptr, c.read) << c.what;
    if (font) {
      EXPECT_EQ(font->Glyph(16, 'A')[5], 0x18) << c.what;
    }
  }
}

}  // namespace
}  // namespace tav
