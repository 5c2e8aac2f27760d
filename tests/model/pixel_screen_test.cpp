// The pixel screen: mode sizes, lines and rectangles with clipping, the text layer and its font.
#include "model/pixel_screen.h"

#include <gtest/gtest.h>

#include "host/font_files.h"
#include "model/bitmap_font.h"
#include "model/text_screen.h"
#include "session/veltool.h"

namespace tav {
namespace {

// Draws and prints on a PixelScreen, then reads single pixels back with At and the text layer with
// RowText and TextAt. Pixel coordinates start at 0, text rows and columns at 1, so a text cell's
// pixels begin at (column - 1) * 8 and (row - 1) * cell height. A ModeCase carries the sizes
// expected of one mode into the parameterised test. Two tests load fonts directly and compare
// glyph rows without a screen.
struct ModeCase {
  int mode, height, rows, cellHeight;
};

class PixelModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PixelModes, SizesAndTextRows) {
  const auto c = GetParam();
  PixelScreen p(SystemFonts());
  p.Line(0, 0, 639, 479, 9);
  p.Print("xyz");
  p.SetMode(c.mode);
  EXPECT_EQ(p.Width(), 640);
  EXPECT_EQ(p.Height(), c.height);
  EXPECT_EQ(p.TextRows(), c.rows);
  EXPECT_EQ(p.CellHeight(), c.cellHeight);
  EXPECT_EQ(p.At(100, 75), 0) << "SetMode clears";
  // The first drawing in the new mode finds the rest of the screen cleared, the old line gone.
  p.SetPixel(5, 5, 9);
  // Mode 2 knows black and white, so colour 9 reads back as 15 there.
  EXPECT_EQ(p.At(5, 5), c.mode == 2 ? 15 : 9);
  // These points lie on the old diagonal, for example (320, 240). In the lower modes some fall
  // below the screen, where At gives 0 as well.
  for (int x : {0, 100, 320, 639}) EXPECT_EQ(p.At(x, x * 3 / 4), 0) << x;
  EXPECT_EQ(p.At(639, c.height - 1), 0);
  EXPECT_FALSE(p.RowHasText(1));
  EXPECT_EQ(p.Row(), 1);
  EXPECT_EQ(p.Col(), 1);
}

// Rows times cell height fill the screen exactly: 30 * 16 = 480, 25 * 14 = 350, 25 * 8 = 200.
INSTANTIATE_TEST_SUITE_P(Modes, PixelModes,
                         ::testing::Values(ModeCase{12, 480, 30, 16}, ModeCase{9, 350, 25, 14},
                                           ModeCase{2, 200, 25, 8}));

TEST(PixelScreen, LineDrawsBothEndPointsAndEveryStep) {
  PixelScreen p(SystemFonts());
  p.Line(10, 10, 20, 15, 14);
  EXPECT_EQ(p.At(10, 10), 14);
  EXPECT_EQ(p.At(20, 15), 14);
  // The line is wider than high, 11 columns over 6 rows, so it must light one pixel per column:
  // none means a gap, two a thickened step.
  for (int x = 10; x <= 20; ++x) {
    int lit = 0;
    for (int y = 5; y <= 20; ++y) lit += p.At(x, y) == 14;
    EXPECT_EQ(lit, 1) << "column " << x;
  }
  p.Line(30, 30, 30, 30, 3);
  EXPECT_EQ(p.At(30, 30), 3) << "a line of one point is a dot";
}

TEST(PixelScreen, DrawingOutsideTheScreenIsClipped) {
  PixelScreen p(SystemFonts());
  p.SetMode(2);
  // Clipping must keep the line's course: the part from (0, 0) on is drawn where the whole line
  // would have passed.
  p.Line(-5, -5, 5, 5, 7);
  EXPECT_EQ(p.At(0, 0), 15);
  EXPECT_EQ(p.At(5, 5), 15);
  p.Rectangle(44, -5, 300, 125, 7);
  EXPECT_EQ(p.At(44, 0), 15);
  EXPECT_EQ(p.At(300, 125), 15);
  // The edge at y = -5 must vanish, not be moved to row 0, while the left side still crosses row 0
  // at x = 44.
  EXPECT_EQ(p.At(100, 0), 0) << "the top edge lies above the screen";
  p.Line(0, 300, 639, 300, 7);  // below a 200-row screen
  p.SetPixel(640, 10, 7);
  EXPECT_EQ(p.At(639, 199), 0);
  EXPECT_EQ(p.At(-1, 10), 0);
}

TEST(PixelScreen, RectangleIsAnOutline) {
  PixelScreen p(SystemFonts());
  p.Rectangle(44, 72, 300, 328, 7);
  // The four corners, then the middle of the top edge, (44 + 300) / 2 = 172, and of the left edge,
  // (72 + 328) / 2 = 200.
  for (auto [x, y] : {std::pair{44, 72}, {300, 72}, {44, 328}, {300, 328}, {172, 72}, {44, 200}}) {
    EXPECT_EQ(p.At(x, y), 7) << x << "," << y;
  }
  EXPECT_EQ(p.At(45, 73), 0);
  EXPECT_EQ(p.At(43, 72), 0);
}

TEST(PixelScreen, ModeTwoHasBlackAndWhiteOnly) {
  PixelScreen p(SystemFonts());
  p.SetMode(2);
  p.SetPixel(1, 1, 14);
  p.SetPixel(2, 1, 0);
  p.SetPixel(3, 1, 1);
  EXPECT_EQ(p.At(1, 1), 15);
  EXPECT_EQ(p.At(2, 1), 0);
  EXPECT_EQ(p.At(3, 1), 15);
}

TEST(PixelScreen, TitleBoxMatchesTheTextScreen) {
  PixelScreen p(SystemFonts());
  TextScreen t;
  DrawTitleBox(p, "4096 - Graphic Display - +512", 7, 0);
  DrawTitleBox(t, "4096 - Graphic Display - +512", 7, 0);
  // Row 4 is the blank one below the box, compared too so that the drawing is known to end at row
  // 3 on both screens.
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(p.RowText(row), t.RowText(row));
  EXPECT_TRUE(p.RowHasText(3));
  EXPECT_FALSE(p.RowHasText(4));
  EXPECT_EQ(p.Row(), 5);
  EXPECT_EQ(p.Col(), 1);
  EXPECT_EQ(p.TextAt(2, 30).attr, 0x0F) << "title in bright white on black";
  EXPECT_EQ(p.TextAt(2, 2).attr, 0x07);
}

TEST(PixelScreen, GlyphsAreDrawnForegroundOnBackground) {
  PixelScreen p(SystemFonts());
  ASSERT_TRUE(p.HasFont()) << p.FontError();
  p.SetColour(14, 1);
  p.Locate(2, 3);
  p.PutByte(0xDB);  // full block: every pixel of the cell in the foreground
  p.PutByte(' ');   // blank: every pixel in the background
  // Row 2, column 3 covers y 16 to 31 and x 16 to 23; the blank after it takes x 24 to 31.
  for (int y = 16; y < 32; ++y) {
    for (int x = 16; x < 24; ++x) ASSERT_EQ(p.At(x, y), 14);
    for (int x = 24; x < 32; ++x) ASSERT_EQ(p.At(x, y), 1);
  }
  p.PutByte('A');
  int lit = 0;
  for (int y = 16; y < 32; ++y)
    for (int x = 32; x < 40; ++x) lit += p.At(x, y) == 14;
  // The cell has 128 pixels. The wide limits accept different fonts, yet refuse an empty cell or a
  // mostly filled one.
  EXPECT_GT(lit, 10);
  EXPECT_LT(lit, 64);
}

TEST(PixelScreen, DerivedCellsKeepTheBoxGlyphsJoined) {
  std::string error;
  auto font = LoadFont(DefaultFontPaths(), error);
  ASSERT_TRUE(font) << error;
  for (int h : {16, 14, 8}) {
    // The vertical bar must reach the first and last row of its cell, or boxes would show gaps
    // between text rows.
    const uint8_t* vertical = font->Glyph(h, 0xB3);  // │
    EXPECT_NE(vertical[0], 0) << h;
    EXPECT_NE(vertical[h - 1], 0) << h;
    const uint8_t* blank = font->Glyph(h, ' ');
    for (int r = 0; r < h; ++r) EXPECT_EQ(blank[r], 0) << h;
  }
}

TEST(PixelScreen, UnifontGivesTheSameCodePage437Glyphs) {
  std::string error;
  auto psf = LoadFont({"/usr/share/consolefonts/default8x16.psf.gz"}, error);
  auto hex = LoadFont({"/usr/share/unifont/unifont.hex"}, error);
  if (!psf || !hex) GTEST_SKIP() << "both fonts are needed";
  for (int b : {0x41, 0xDB, 0xC4, 0xB3, 0xF0}) {
    int psfLit = 0, hexLit = 0;
    for (int r = 0; r < 16; ++r) {
      // This counts glyph rows with some pixel lit, not pixels, so the two fonts may differ in
      // stroke and still agree within 4 rows of 16.
      psfLit += psf->Glyph(16, static_cast<uint8_t>(b))[r] != 0;
      hexLit += hex->Glyph(16, static_cast<uint8_t>(b))[r] != 0;
    }
    EXPECT_GT(hexLit, 0) << b;
    EXPECT_NEAR(hexLit, psfLit, 4) << b;
  }
}

TEST(PixelScreen, TextWrapsAndScrollsTheWholeScreen) {
  PixelScreen p(SystemFonts());
  p.SetMode(2);
  // Columns 76 to 80 hold five characters, one too few for the six of the text.
  p.Locate(25, 76);
  p.Print("abcdef");  // does not fit: starts on a new row, which scrolls
  EXPECT_EQ(p.RowText(25).substr(0, 6), "abcdef");
  EXPECT_EQ(p.Row(), 25);
  p.Locate(25, 80);
  p.PutByte('z');
  EXPECT_EQ(p.Col(), 81) << "scroll pending after the last column";
  EXPECT_EQ(p.RowText(25).substr(0, 6), "abcdef");
  // This byte carries out the pending scroll: the old row moves to 24 and `y` lands in the first
  // column of row 25.
  p.PutByte('y');
  EXPECT_EQ(p.RowText(24).substr(0, 6), "abcdef");
  EXPECT_EQ(p.RowText(25).substr(0, 1), "y");
}

TEST(PixelScreen, MissingFontIsReportedNotFatal) {
  PixelScreen p(SystemFonts({"/nonexistent/font.psf.gz"}));
  EXPECT_FALSE(p.HasFont());
  EXPECT_EQ(p.FontError(), "Graph font not found: install console-data or unifont");
  p.Print("text");  // still kept in the text layer, drawn as blank cells
  EXPECT_EQ(p.RowText(1).substr(0, 4), "text");
}

}  // namespace
}  // namespace tav
