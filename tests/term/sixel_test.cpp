#include "term/sixel.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "host/font_files.h"
#include "model/pixel_screen.h"
#include "term/chafa_library.h"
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
  PixelScreen p(SystemFonts());
  p.Rectangle(44, 72, 300, 328, 7);
  p.Line(45, 327, 300, 72, 14);
  p.Line(0, 479, 639, 479, 15);
  // 17-pixel cells: neither the cells nor the bands divide the picture; it is still pixel exact,
  // and needs no libchafa. Centred in the 663 rows: 91 above it, 5 cells and 6 pixels of margin.
  const std::string bytes = RenderPixels(nullptr, p, PixelCapability::kSixel, 40, 80, 8, 17);
  EXPECT_NE(bytes.find("\x1b[6;1H\x1bP"), std::string::npos);
  const DecodedSixel d = Decode(bytes);
  ASSERT_EQ(d.width, 640);
  ASSERT_EQ(d.height, 486);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(d.At(x, y + 6), p.At(x, y)) << x << "," << y;
  // Reduced to what fits (640 x 368 above the bottom row), and a one-pixel line survives; the
  // 490 pixels are centred, from column 10 and 3 pixels of black margin on.
  const std::string smallBytes = RenderPixels(nullptr, p, PixelCapability::kSixel, 24, 80, 8, 16);
  EXPECT_NE(smallBytes.find("\x1b[1;10H\x1bP"), std::string::npos);
  const DecodedSixel small = Decode(smallBytes);
  ASSERT_EQ(small.width, 493);
  ASSERT_EQ(small.height, 368);
  EXPECT_EQ(small.At(2, 55), 0) << "margin";
  EXPECT_EQ(small.At(3 + 34, 55), 7) << "frame corner";
  EXPECT_EQ(small.At(3 + 100, 367), 15) << "bottom line";
}

#ifdef TAV_HAVE_CHAFA
// What kitty makes of chafa's picture: its size and each pixel as 0xRRGGBB.
struct DecodedKitty {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

DecodedKitty DecodeKitty(const std::string& s) {
  DecodedKitty d;
  std::string bytes;
  // Each chunk is base64 of its own, padded to four characters.
  auto decode = [&bytes](const std::string& text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
      const size_t at = digits.find(c);
      if (at == std::string::npos) break;
      bits = bits << 6 | static_cast<uint32_t>(at), count += 6;
      if (count >= 8) count -= 8, bytes += static_cast<char>(bits >> count & 0xFF);
    }
  };
  for (size_t i = s.find("\x1b_G"); i != std::string::npos; i = s.find("\x1b_G", i)) {
    const size_t end = s.find("\x1b\\", i);
    const std::string chunk = s.substr(i + 3, end - i - 3);
    const size_t semi = chunk.find(';');
    const std::string keys = chunk.substr(0, semi);
    for (const char* key : {"s=", "v="}) {
      const size_t k = keys.find(key);
      if (k != std::string::npos)
        (key[0] == 's' ? d.width : d.height) = std::stoi(keys.substr(k + 2));
    }
    if (semi != std::string::npos) decode(chunk.substr(semi + 1));
    i = end;
  }
  EXPECT_EQ(bytes.size(), static_cast<size_t>(d.width) * d.height * 4) << "RGBA";
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    d.pixels.push_back(static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]));
  return d;
}

TEST(PixelImage, SixelAndKittyShowTheSamePicture) {
  PixelScreen p(SystemFonts());
  p.Rectangle(44, 72, 300, 328, 7);
  p.Line(45, 327, 300, 72, 14);
  p.Locate(24, 6);
  p.SetColour(15, 0);
  p.Print("Low: 0");
  // Reduced (kitty at 80 x 25 with 9 x 18 cells) and enlarged (10 x 20 cells at 100 x 40).
  for (auto [rows, cols, cw, ch] : {std::array<int, 4>{25, 80, 9, 18}, {40, 100, 10, 20}}) {
    const DecodedSixel six =
        Decode(RenderPixels(nullptr, p, PixelCapability::kSixel, rows, cols, cw, ch));
    const DecodedKitty kit =
        DecodeKitty(RenderPixels(Chafa(), p, PixelCapability::kKitty, rows, cols, cw, ch));
    ASSERT_GE(kit.width, six.width);
    ASSERT_GE(kit.height, six.height);
    for (int y = 0; y < kit.height; ++y)
      for (int x = 0; x < kit.width; ++x) {
        const uint32_t want = x < six.width && y < six.height ? kVga[six.At(x, y)] : 0;
        ASSERT_EQ(kit.pixels[static_cast<size_t>(y) * kit.width + x], want) << x << "," << y;
      }
  }
}
#endif

}  // namespace
}  // namespace tav
