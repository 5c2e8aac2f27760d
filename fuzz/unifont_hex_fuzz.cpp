// Fuzz target: the unifont hex reader on any file: no read outside the file, and a font only from
// lines of the form it reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_rig.h"
#include "model/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tav::FontFile file{"unifont.hex", std::string(reinterpret_cast<const char*>(data), size)};
  const auto font = tav::BitmapFont::FromFile(file);
  tav::fuzz::Check(font == nullptr || file.bytes.find(':') != std::string::npos,
                   "a font only from a line with a colon");
  return 0;
}
