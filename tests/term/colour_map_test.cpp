// The CGA <-> ANSI colour order and the colour pairs, over all 16 x 16 combinations.
#include "term/colour_map.h"

#include <gtest/gtest.h>

#include <set>

namespace tav::colour {
namespace {

// The two orders differ only in having red and blue swapped, so a number is converted by
// exchanging bits 0 and 2: CGA 3 (011) is ANSI 6 (110). Bit 3, the brightness, stays, and the
// table is its own inverse.
TEST(ColourMap, CgaToAnsiOrder) {
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int cga = 0; cga < 16; ++cga) {
    EXPECT_EQ(AnsiForCga(cga), ansi[cga]) << cga;
    EXPECT_EQ(CgaForAnsi(ansi[cga]), cga) << cga;
  }
}

TEST(ColourMap, SixteenColoursGiveEveryCombinationItsOwnPair) {
  std::set<int> pairs;
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      // An attribute byte has the background in its high four bits, so background 1 with
      // foreground 15 is 0x1F.
      const Style st = StyleFor(static_cast<uint8_t>(bg << 4 | fg), Depth::kSixteen);
      // ASSERT stops the test here, so a pair out of range never reaches ColoursOfPair.
      ASSERT_GE(st.pair, 0);
      ASSERT_LT(st.pair, PairCount(Depth::kSixteen));
      EXPECT_FALSE(st.bold);
      const PairColours c = ColoursOfPair(st.pair, Depth::kSixteen);
      EXPECT_EQ(c.foreground, AnsiForCga(fg)) << fg << " on " << bg;
      EXPECT_EQ(c.background, AnsiForCga(bg)) << fg << " on " << bg;
      pairs.insert(st.pair);
    }
  }
  // The set drops duplicates, so 256 means that no two combinations share a pair.
  EXPECT_EQ(pairs.size(), 256u);
  // Pair 0 is black on black.
  EXPECT_EQ(StyleFor(0x00, Depth::kSixteen).pair, 0);
}

TEST(ColourMap, EightColoursMakeBrightForegroundsBoldAndBackgroundsDim) {
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const Style st = StyleFor(static_cast<uint8_t>(bg << 4 | fg), Depth::kEight);
      ASSERT_GE(st.pair, 0);
      ASSERT_LT(st.pair, PairCount(Depth::kEight));
      // Foreground 12 becomes colour 4 (ANSI 1) plus bold, while background 12 becomes plain 4,
      // its brightness lost.
      EXPECT_EQ(st.bold, fg >= 8) << fg << " on " << bg;
      const PairColours c = ColoursOfPair(st.pair, Depth::kEight);
      EXPECT_EQ(c.foreground, AnsiForCga(fg & 7)) << fg << " on " << bg;
      EXPECT_EQ(c.background, AnsiForCga(bg & 7)) << fg << " on " << bg;
    }
  }
}

TEST(ColourMap, MonoUsesBoldAndReverse) {
  EXPECT_EQ(StyleFor(0x07, Depth::kMono).reverse, false);
  EXPECT_EQ(StyleFor(0x1F, Depth::kMono).bold, true);
  EXPECT_EQ(StyleFor(0x1F, Depth::kMono).reverse, true);
  EXPECT_EQ(StyleFor(0x70, Depth::kMono).reverse, true);
}

TEST(ColourMap, DepthFromTheTerminalsCounts) {
  EXPECT_EQ(DepthFor(256, 65536), Depth::kSixteen);
  EXPECT_EQ(DepthFor(16, 256), Depth::kSixteen);
  EXPECT_EQ(DepthFor(8, 64), Depth::kEight);    // Linux console, xterm
  // Sixteen colours need 16 x 16 = 256 pairs, however many colours there are.
  EXPECT_EQ(DepthFor(256, 64), Depth::kEight);  // too few pairs for 16 x 16
  EXPECT_EQ(DepthFor(0, 0), Depth::kMono);
  // terminfo gives -1 for a number the terminal's entry lacks.
  EXPECT_EQ(DepthFor(-1, -1), Depth::kMono);
}

}  // namespace
}  // namespace tav::colour
