// The code page 437 bitmap font of the pixel screen, loaded at run time from a console font
// (PSF1 or PSF2, gzip or plain) or from unifont's hex file, in the three cell heights 16, 14, 8,
// with the 8-row glyphs of a font drawn for that height for text shown small.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tav {

class BitmapFont {
 public:
  // The files tried in order when no list is given.
  static std::vector<std::string> DefaultPaths();
  // Console fonts made for 8-row cells, whose glyphs stay legible in a picture drawn smaller;
  // the first usable one is taken.
  static std::vector<std::string> DefaultSmallPaths();
  // Loads the first usable file of `paths`, and the 8-row glyphs of the first font of 8 rows in
  // `smallPaths` with a Unicode table; on failure returns nullptr and says why in `error`.
  static std::shared_ptr<const BitmapFont> Load(
      const std::vector<std::string>& paths, std::string& error,
      const std::vector<std::string>& smallPaths = DefaultSmallPaths());
  // Builds a font from 256 glyphs of 16 rows (for tests and for the loaders).
  explicit BitmapFont(const std::array<std::array<uint8_t, 16>, 256>& glyphs16);

  // The rows of a glyph in a cell of `height` (16, 14 or 8) pixels, 8 pixels wide; the leftmost
  // pixel is the top bit of each row byte.
  const uint8_t* Glyph(int height, uint8_t byte) const;
  // The same for text drawn in a smaller cell than the screen's own: for 8 rows the glyph of the
  // 8-row font when one was loaded and it has the character, else the same as Glyph.
  const uint8_t* SmallGlyph(int height, uint8_t byte) const;

 private:
  std::array<std::array<uint8_t, 16>, 256> rows16_{};
  std::array<std::array<uint8_t, 14>, 256> rows14_{};
  std::array<std::array<uint8_t, 8>, 256> rows8_{};
  std::array<std::array<uint8_t, 8>, 256> small8_{};
};

}  // namespace tav
