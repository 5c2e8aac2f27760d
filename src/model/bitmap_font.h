// The code page 437 bitmap font of the pixel screen, made from the bytes of a console font (PSF1
// or PSF2) or of unifont's hex file, in the three cell heights 16, 14, 8, with the 8-row glyphs of
// a font drawn for that height for text shown small. Reading the files is the host's (host/
// font_files); this only decodes what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tav {

// A font file's name (a name ending in ".hex" is unifont's format) and its whole contents,
// uncompressed.
struct FontFile {
  std::string name;
  std::string bytes;
};

class BitmapFont;
// Gives the font when it is first needed, or nullptr with the reason in `error`.
using FontLoader = std::function<std::shared_ptr<const BitmapFont>(std::string& error)>;

class BitmapFont {
 public:
  static constexpr const char* kMissingText =
      "Graph font not found: install console-data or unifont";

  // The font a file holds, or nullptr where it holds none that can be used.
  static std::shared_ptr<BitmapFont> FromFile(const FontFile& file);
  // Takes the 8-row glyphs for text shown small from a console font of 8 rows with a Unicode
  // table; returns false (and takes nothing) for any other file.
  bool TakeSmallGlyphs(const FontFile& file);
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
