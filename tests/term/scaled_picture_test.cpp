// The graph fitted to the terminal: the size chosen, one-pixel lines and the data line kept by
// the reduction, no colour that the screen does not hold, text drawn in a face that fits.
#include "term/scaled_picture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/font_files.h"
#include "model/bitmap_font.h"
#include "model/pixel_screen.h"
#include "session/veltool.h"

namespace tav {
namespace {

TEST(FitPicture, LargestOfTheScreensShapeAtAnyScale) {
  struct Case {
    int availableWidth, availableHeight;
    PictureSize want;
  };
  const std::vector<Case> cases = {
      {721, 432, {576, 432}},      // kitty at 80 x 25: the height limits, 0.9
      {480, 299, {398, 299}},      // xterm's 6 x 13 cells at 80 x 24
      {640, 480, {640, 480}},      // just fits
      {800, 640, {800, 600}},      // enlarged by a quarter, the width limits
      {1920, 1080, {1440, 1080}},  // 2.25
      {320, 2000, {320, 240}},     // narrow and tall
      {0, 0, {1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitPicture(640, 480, c.availableWidth, c.availableHeight), c.want)
        << c.availableWidth << " x " << c.availableHeight;
}

TEST(CentrePicture, HalfTheRoomToSpareOnEitherSide) {
  const struct {
    PictureSize size;
    int width, height, cellWidth, cellHeight;
    PicturePlace place;
  } cases[] = {
      {{640, 480}, 640, 480, 8, 16, {0, 0, 0, 0}},      // fills it
      {{490, 368}, 640, 368, 8, 16, {0, 9, 3, 0}},      // 75 pixels left: 9 cells and 3
      {{640, 480}, 640, 624, 8, 16, {4, 0, 0, 8}},      // 72 pixels above: 4 rows and 8
      {{1296, 972}, 2000, 972, 10, 20, {0, 35, 2, 0}},  // 352: 35 cells and 2 pixels
      {{640, 480}, 600, 400, 8, 16, {0, 0, 0, 0}},      // larger than the room: no margin
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CentrePicture(c.size, c.width, c.height, c.cellWidth, c.cellHeight), c.place)
        << c.size.width << "x" << c.size.height << " in " << c.width << "x" << c.height;
  }
  const std::vector<uint8_t> padded = PadPicture({1, 2, 3, 4}, {2, 2}, 1, 1);
  EXPECT_EQ(padded, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 0, 3, 4}));
}

TEST(ColourRank, DataThenTextThenGridThenOthersThenBlack) {
  EXPECT_GT(ColourRank(14), ColourRank(15));
  EXPECT_GT(ColourRank(15), ColourRank(7));
  for (int c : {1, 2, 4, 8, 12, 13}) {
    EXPECT_GT(ColourRank(7), ColourRank(c)) << c;
    EXPECT_GT(ColourRank(c), ColourRank(0)) << c;
  }
}

// The graph's screen: title box, both panels with frame and grid in grey, a steep data line
// in yellow that crosses the grid, statistics in grey on text row 24.
struct Graph {
  PixelScreen p{SystemFonts()};
  std::vector<std::pair<int, int>> data;  // the data points
  Graph() {
    DrawTitleBox(p, "4096 - Graphic Display - +512", 7, 0);
    for (int xc : {172, 468}) {
      p.Rectangle(xc - 128, 72, xc + 128, 328, 7);
      for (int y : {136, 200, 264}) p.Line(xc - 128, y, xc + 128, y, 7);
      for (int x : {xc - 64, xc, xc + 64}) p.Line(x, 72, x, 328, 7);
      int px = xc - 127, py = 327;
      for (int i = 0; i < 256; ++i) {
        const int x = xc - 127 + i, y = 327 - (i * 7 % 256);
        p.Line(px, py, x, y, 14);
        data.emplace_back(x, y);
        px = x, py = y;
      }
    }
    p.Locate(24, 6);
    p.Print("Low: 0 High: 255");
  }
};

// The output pixel under the centre of screen pixel `s` of an axis of `in` pixels, reduced to
// `out`: the one it counts for.
int OutputOf(int s, int in, int out) {
  return static_cast<int>((2 * static_cast<int64_t>(s) + 1) * out / (2 * static_cast<int64_t>(in)));
}

class Reduction : public ::testing::TestWithParam<double> {};

TEST_P(Reduction, EveryGridLineAndTheDataLineSurvive) {
  Graph g;
  const PictureSize size{static_cast<int>(640 * GetParam()), static_cast<int>(480 * GetParam())};
  const std::vector<uint8_t> out = ScalePicture(g.p, size);
  ASSERT_EQ(out.size(), static_cast<size_t>(size.width) * size.height);
  auto at = [&](int sx, int sy) {
    return out[static_cast<size_t>(OutputOf(sy, 480, size.height)) * size.width +
               OutputOf(sx, 640, size.width)];
  };
  // Each data point is yellow where it lands.
  for (auto [x, y] : g.data) ASSERT_EQ(at(x, y), 14) << x << "," << y;
  // Every pixel of every frame and grid line is grey, or yellow where the data line is on it.
  for (int xc : {172, 468}) {
    for (int y : {72, 136, 200, 264, 328})
      for (int x = xc - 128; x <= xc + 128; ++x)
        ASSERT_TRUE(at(x, y) == 7 || at(x, y) == 14) << x << "," << y << ": " << int(at(x, y));
    for (int x : {xc - 128, xc - 64, xc, xc + 64, xc + 128})
      for (int y = 72; y <= 328; ++y)
        ASSERT_TRUE(at(x, y) == 7 || at(x, y) == 14) << x << "," << y << ": " << int(at(x, y));
  }
  // The colours are the screen's own four, each still there, and nothing between them.
  const std::set<uint8_t> colours(out.begin(), out.end());
  EXPECT_EQ(colours, (std::set<uint8_t>{0, 7, 14, 15}));
  // Away from lines and text the picture stays black.
  EXPECT_EQ(at(20, 200), 0);
  EXPECT_EQ(at(320, 400), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, Reduction, ::testing::Values(0.9, 0.62, 0.5, 0.3));

// The height of the ink of the text cell at (row, col) in the reduced picture, in output rows.
int InkHeight(const std::vector<uint8_t>& out, PictureSize size, int row, int col, int ink) {
  const int x0 = OutputOf(8 * (col - 1), 640, size.width), x1 = OutputOf(8 * col, 640, size.width);
  const int y0 = OutputOf(16 * (row - 1), 480, size.height),
            y1 = OutputOf(16 * row, 480, size.height);
  int top = -1, bottom = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (out[static_cast<size_t>(y) * size.width + x] == ink) {
        if (top < 0) top = y;
        bottom = y;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(Reduction, TextIsDrawnInTheFaceThatFitsItsRow) {
  Graph g;
  ASSERT_TRUE(g.p.HasFont()) << g.p.FontError();
  // "Low: 0 High: 255" from column 6: the "0" stands in column 11, the "5"s in 19 and 20.
  struct Case {
    PictureSize size;
    int face;  // the face whose digits the row must show in full
  };
  for (const Case& c : {Case{{576, 432}, 14}, Case{{398, 299}, 8}, Case{{320, 240}, 8}}) {
    const std::vector<uint8_t> out = ScalePicture(g.p, c.size);
    const uint8_t* zero = g.p.Font()->SmallGlyph(c.face, '0');
    int glyphInk = 0;
    for (int r = 0; r < c.face; ++r) glyphInk += zero[r] != 0;
    const int height = InkHeight(out, c.size, 24, 11, 7);
    EXPECT_GE(height, glyphInk) << c.size.width << ": the face's whole digit, not a shrunk one";
    EXPECT_GE(height, 7) << c.size.width;
    EXPECT_GT(InkHeight(out, c.size, 2, 27, 15), 0) << "the title's first digit";
  }
}

TEST(Reduction, ALineDrawnOverTextStaysOnTop) {
  // The statistics of mode 9 stand on text row 24, over the frames' bottom edge at row 328.
  PixelScreen p(SystemFonts());
  p.SetMode(9);
  p.Locate(24, 1);
  p.Print(std::string(80, ' '));
  p.Line(0, 328, 639, 328, 14);
  const PictureSize size{416, 227};  // 0.65
  const std::vector<uint8_t> out = ScalePicture(p, size);
  const int y = OutputOf(328, 350, size.height);
  for (int x = 0; x < size.width; ++x) ASSERT_EQ(out[static_cast<size_t>(y) * size.width + x], 14);
}

TEST(Enlargement, PixelForPixelWithoutBlending) {
  Graph g;
  const PictureSize size{800, 600};
  const std::vector<uint8_t> out = ScalePicture(g.p, size);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      // The screen pixel under the output pixel's centre: (x + 0.5) * 0.8.
      ASSERT_EQ(out[static_cast<size_t>(y) * size.width + x],
                g.p.At((2 * x + 1) * 4 / 10, (2 * y + 1) * 4 / 10))
          << x << "," << y;
  EXPECT_EQ(ScalePicture(g.p, {640, 480}).size(), 640u * 480u);
}

}  // namespace
}  // namespace tav
