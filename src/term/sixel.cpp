// Sixel encoding: six pixel rows a band; per band one pass per colour present, each a run-length
// coded row of sixel characters, passes joined by "$" (back to the band's start), bands by "-".
#include "term/sixel.h"

#include <algorithm>

namespace tav {
namespace {

int Percent(uint32_t channel) {
  return static_cast<int>((channel * 100 + 127) / 255);
}

// Appends `count` copies of the sixel character `c`, in the shortest form.
void AppendRun(std::string& out, char c, int count) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += c;
  } else {
    out.append(static_cast<size_t>(count), c);
  }
}

}  // namespace

std::string EncodeSixel(const std::vector<uint8_t>& pixels, int width, int height,
                        const std::array<uint32_t, 16>& rgb) {
  // P2 = 1: bits that are 0 leave the screen as it is (each pixel is painted by its own colour's
  // pass); the raster attributes give square pixels and the size.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int i = 0; i < 16; ++i) {
    out += "#" + std::to_string(i) + ";2;" + std::to_string(Percent(rgb[i] >> 16 & 0xFF)) + ";" +
           std::to_string(Percent(rgb[i] >> 8 & 0xFF)) + ";" +
           std::to_string(Percent(rgb[i] & 0xFF));
  }
  std::vector<uint8_t> bits(static_cast<size_t>(width));
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    std::array<bool, 16> present{};
    for (int y = top; y < top + rows; ++y)
      for (int x = 0; x < width; ++x)
        present[pixels[static_cast<size_t>(y) * width + x] & 15] = true;
    bool firstPass = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!present[colour]) continue;
      std::fill(bits.begin(), bits.end(), 0);
      for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < width; ++x)
          if ((pixels[static_cast<size_t>(y) * width + x] & 15) == colour)
            bits[x] |= static_cast<uint8_t>(1 << (y - top));
      // Trailing empty columns need not be written.
      int end = width;
      while (end > 0 && bits[end - 1] == 0) --end;
      if (!firstPass) out += '$';
      firstPass = false;
      out += '#' + std::to_string(colour);
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && bits[x + run] == bits[x]) ++run;
        AppendRun(out, static_cast<char>('?' + bits[x]), run);
        x += run;
      }
    }
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace tav
