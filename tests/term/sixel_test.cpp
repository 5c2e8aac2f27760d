#include "term/sixel.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "model/pixel_screen.h"
#include "term/pixel_view.h"

namespace tav {
namespace {

// What a terminal makes of a sixel sequence: the declared size, the colour registers as
// percentages, and each pixel's register (-1 where nothing was painted).
struct DecodedSixel {
  int width = 0, height = 0;
  std::array<std::array<int, 3>, 16> registers{};
  std::vector<int> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

DecodedSixel Decode(const std::string& s) {
  DecodedSixel d;
  size_t i = s.find("\x1bP");
  EXPECT_NE(i, std::string::npos);
  i = s.find('q', i) + 1;
  auto number = [&] {
    int n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
      n = n * 10 + (s[i++] - '0');
    return n;
  };
  int x = 0, top = 0, colour = 0;
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '"') {
      ++i;
      number(), ++i, number(), ++i;
      d.width = number(), ++i, d.height = number();
      d.pixels.assign(static_cast<size_t>(d.width) * d.height, -1);
    } else if (c == '#') {
      ++i;
      colour = number();
      if (i < s.size() && s[i] == ';') {
        ++i;
        EXPECT_EQ(number(), 2) << "RGB";
        for (int k = 0; k < 3; ++k) ++i, d.registers[colour][k] = number();
      }
    } else if (c == '$') {
      ++i, x = 0;
    } else if (c == '-') {
      ++i, x = 0, top += 6;
    } else {
      int repeat = 1;
      if (c == '!') ++i, repeat = number();
      const int bits = s[i++] - '?';
      for (int r = 0; r < repeat; ++r, ++x)
        for (int b = 0; b < 6; ++b)
          if (bits >> b & 1) {
            EXPECT_LT(x, d.width);
            EXPECT_LT(top + b, d.height);
            if (x < d.width && top + b < d.height)
              d.pixels[static_cast<size_t>(top + b) * d.width + x] = colour;
          }
    }
  }
  return d;
}

constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(Sixel, EveryPixelComesBackInItsOwnColour) {
  // 5 x 8: a height that is not a whole number of bands, all sixteen colours, runs and singles.
  const int w = 5, h = 8;
  std::vector<uint8_t> pixels(w * h, 0);
  for (int i = 0; i < w * h; ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 16);
  const DecodedSixel d = Decode(EncodeSixel(pixels, w, h, kVga));
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(d.pixels[i], pixels[i]) << "pixel " << i;
  EXPECT_EQ(d.registers[7], (std::array<int, 3>{67, 67, 67}));
  EXPECT_EQ(d.registers[14], (std::array<int, 3>{100, 100, 33}));
  EXPECT_EQ(d.registers[0], (std::array<int, 3>{0, 0, 0}));
}

TEST(Sixel, LongRunsAreCounted) {
  std::vector<uint8_t> pixels(640 * 6, 14);
  const std::string s = EncodeSixel(pixels, 640, 6, kVga);
  EXPECT_NE(s.find("#14!640~"), std::string::npos) << s;
  EXPECT_LT(s.size(), 300u) << "registers and one run";
}

TEST(Sixel, TheGraphScreenAtOneToOneWhateverTheCellHeight) {
  PixelScreen p;
  p.Rectangle(44, 72, 300, 328, 7);
  p.Line(45, 327, 300, 72, 14);
  p.Line(0, 479, 639, 479, 15);
  // 17-pixel cells: neither the cells nor the bands divide the picture; it is still pixel exact,
  // and needs no libchafa.
  const DecodedSixel d = Decode(RenderPixels(nullptr, p, PixelCapability::kSixel, 40, 100, 8, 17));
  ASSERT_EQ(d.width, 640);
  ASSERT_EQ(d.height, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(d.At(x, y), p.At(x, y)) << x << "," << y;
  // Halved where only half fits, and a one-pixel line survives the reduction.
  const DecodedSixel half =
      Decode(RenderPixels(nullptr, p, PixelCapability::kSixel, 24, 80, 8, 16));
  ASSERT_EQ(half.width, 320);
  ASSERT_EQ(half.height, 240);
  EXPECT_EQ(half.At(22, 36), 7) << "frame corner";
  EXPECT_EQ(half.At(100, 239), 15) << "bottom line";
}

}  // namespace
}  // namespace tav
