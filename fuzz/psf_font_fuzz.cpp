// Fuzz target: the console font reader (PSF1 and PSF2, with and without a Unicode table) on any
// file, as the pixel screen's font and as the 8-row font for text shown small: no read outside
// the file, and an 8-row font taken is a font.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_rig.h"
#include "model/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tav::FontFile file{"font.psf", std::string(reinterpret_cast<const char*>(data), size)};
  const auto font = tav::BitmapFont::FromFile(file);
  tav::BitmapFont small(std::array<std::array<uint8_t, 16>, 256>{});
  const bool took = small.TakeSmallGlyphs(file);
  tav::fuzz::Check(!took || font != nullptr, "an 8-row font is also a font");
  return 0;
}
