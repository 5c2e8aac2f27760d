// The code page 437 bitmap font of the pixel screen, loaded at run time from a console font
// (PSF1 or PSF2, gzip or plain) or from unifont's hex file, in the three cell heights 16, 14, 8.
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
  // Loads the first usable file; on failure returns nullptr and says why in `error`.
  static std::shared_ptr<const BitmapFont> Load(const std::vector<std::string>& paths,
                                                std::string& error);
  // Builds a font from 256 glyphs of 16 rows (for tests and for the loaders).
  explicit BitmapFont(const std::array<std::array<uint8_t, 16>, 256>& glyphs16);

  // The rows of a glyph in a cell of `height` (16, 14 or 8) pixels, 8 pixels wide; the leftmost
  // pixel is the top bit of each row byte.
  const uint8_t* Glyph(int height, uint8_t byte) const;

 private:
  std::array<std::array<uint8_t, 16>, 256> rows16_{};
  std::array<std::array<uint8_t, 14>, 256> rows14_{};
  std::array<std::array<uint8_t, 8>, 256> rows8_{};
};

}  // namespace tav
