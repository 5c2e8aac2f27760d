// The graph screen and the Ctrl-G command: panel geometry, data rows per mode, the statistics
// line, the buffer left afterwards and the terminal screen given back.
#include <gtest/gtest.h>

#include "blockview/commands.h"
#include "fakes/fakes.h"
#include "host/font_files.h"
#include "model/pixel_screen.h"
#include "session/help_box.h"
#include "session/veltool.h"

namespace tav {
namespace {

// Checks the graph from outside: the ShowGraph tests pass a prepared 512-byte buffer and look at
// pixels, while the GraphBlockCommand tests script a board reply and typed keys, then look at what
// was sent, shown and kept. Filled gives buffers of equal bytes, which draw a flat line in both
// panels, and LitRows turns a pixel column into the rows where a colour lies. Replies and the
// address keys are queued before the command runs, since it fetches and waits within one call.
std::string Filled(size_t n, uint8_t v) {
  return std::string(n, static_cast<char>(v));
}

// Every row of a column where the data colour is lit.
std::vector<int> LitRows(const PixelScreen& p, int x, uint8_t colour) {
  std::vector<int> rows;
  // Going down from the top keeps the rows ascending, so front() is the highest lit pixel and
  // whole lists can be compared.
  for (int y = 0; y < p.Height(); ++y)
    if (p.At(x, y) == colour) rows.push_back(y);
  return rows;
}

TEST(ShowGraph, FramesAndGridInModesTwelveAndNine) {
  for (int mode : {12, 9}) {
    test::Rig rig;
    std::string buffer = Filled(512, 0);
    ShowGraph(rig.s, mode, "4096", buffer);
    const PixelScreen& p = rig.s.block.pixels;
    // Each panel is 256 pixels wide and high between its edges, with grid lines every 64: 44 + 64
    // = 108, then 172 and 236.
    for (auto [x0, y0, x1, y1] : {std::array{44, 72, 300, 328}, {340, 72, 596, 328}}) {
      for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        EXPECT_EQ(p.At(x, y), 7) << mode << ": corner " << x << "," << y;
      }
      EXPECT_EQ(p.At(x0 - 1, y0), 0);
      EXPECT_EQ(p.At(x0, y0 - 1), 0);
    }
    // Columns 60 and 580 lie between vertical grid lines, so a lit pixel there can only come from
    // a horizontal one.
    for (int y : {136, 200, 264}) {
      EXPECT_EQ(p.At(60, y), 7) << y;
      EXPECT_EQ(p.At(580, y), 7) << y;
    }
    for (int x : {108, 172, 236, 404, 468, 532}) {
      EXPECT_EQ(p.At(x, 100), 7) << x;
      EXPECT_EQ(p.At(x, 300), 7) << x;
    }
    EXPECT_EQ(p.At(120, 100), 0) << "inside a grid square";
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(p.RowText(2).rfind(" │", 0), 0u);
    EXPECT_NE(p.RowText(2).find("4096 - Graphic Display - +512"), std::string::npos);
  }
}

struct DataCase {
  int mode;
  uint8_t value;
  // In modes 12 and 9 the row is 327 - value, so 127 gives 200 and 255 gives 72, the top edge. The
  // mode 2 cases fit 123 - value / 2, rounded down in the division: 247 gives 0, and 248 gives -1,
  // just above the screen.
  int row;  // -1: nothing of the line on the screen
};

class DataRows : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataRows, AFlatHalfLiesOnItsRow) {
  const auto c = GetParam();
  test::Rig rig;
  std::string buffer = Filled(512, c.value);
  ShowGraph(rig.s, c.mode, "0", buffer);
  const PixelScreen& p = rig.s.block.pixels;
  const uint8_t data = c.mode == 2 ? 15 : 14;
  // Column 150 has no grid line; in mode 2 the grid is the same white, so look away from it.
  for (int x : {150, 450}) {
    const auto rows = LitRows(p, x, data);
    std::vector<int> expected;
    if (c.row >= 0) expected.push_back(c.row);
    if (c.mode == 2) {  // frame and grid are white too
      // LitRows lists a row once, so a data row that falls on a grid line must not be expected
      // twice: value 126 lies on row 60.
      for (int y : {28, 60, 92, 125})
        if (y != c.row) expected.push_back(y);
      // The data row was pushed first; value 0 gives 123, 28, 60, 92, 125 until sorted.
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(rows, expected) << "mode " << c.mode << " value " << int(c.value) << " x " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataRows,
                         ::testing::Values(DataCase{12, 0, 327}, DataCase{9, 0, 327},
                                           DataCase{12, 255, 72}, DataCase{12, 127, 200},
                                           DataCase{2, 0, 123}, DataCase{2, 126, 60},
                                           DataCase{2, 127, 60}, DataCase{2, 247, 0},
                                           DataCase{2, 248, -1}, DataCase{2, 255, -1}));

// Byte i of a half stands at the panel's left edge + 1 + i: byte 0 at 45 and byte 255 at 300 in
// the left panel, byte 0 at 341 in the right one. The three odd values give rows 327 - 10, 327 -
// 90 and 327 - 20.
TEST(ShowGraph, ByteZeroStandsRightOfTheFrameAndByte255OnItsRightEdge) {
  test::Rig rig;
  std::string buffer = Filled(512, 50);
  buffer[0] = 10;
  buffer[255] = 90;
  buffer[256] = 20;
  ShowGraph(rig.s, 12, "0", buffer);
  const PixelScreen& p = rig.s.block.pixels;
  EXPECT_EQ(p.At(45, 317), 14) << "byte 0 of the low half";
  EXPECT_EQ(p.At(44, 317), 7) << "the frame's left edge stays";
  EXPECT_EQ(LitRows(p, 44, 14), std::vector<int>{});
  EXPECT_EQ(p.At(300, 237), 14) << "byte 255 on the right edge";
  EXPECT_EQ(p.At(341, 307), 14) << "byte 0 of the high half";
  // The segment from byte 0 to byte 1 climbs from row 317 to row 277 in one column step.
  EXPECT_EQ(LitRows(p, 46, 14).front(), 277);
}

TEST(ShowGraph, LeavesTheHighHalfInTheBuffer) {
  test::Rig rig;
  std::string buffer;
  // The low half holds 0 to 127 and the high half 128 to 255, so the first and last byte left show
  // which half it is.
  for (int i = 0; i < 512; ++i) buffer += static_cast<char>(i / 2);
  ShowGraph(rig.s, 12, "0", buffer);
  ASSERT_EQ(buffer.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 128);
  EXPECT_EQ(static_cast<uint8_t>(buffer[255]), 255);
}

TEST(ShowGraph, ModeTwoTitleIsCentredOnRowTwo) {
  test::Rig rig;
  std::string buffer = Filled(512, 0);
  ShowGraph(rig.s, 2, "4096", buffer);
  EXPECT_FALSE(rig.s.block.pixels.RowHasText(1));
  EXPECT_EQ(rig.s.block.pixels.RowText(2), CentreText("4096 - Graphic Display", 80));
  EXPECT_EQ(rig.s.block.pixels.Row(), 4);
}

// A 512-byte reply for U4096,512.: low half from 0 up, high half from 12 to 200.
std::string Block() {
  std::string b;
  for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
  // The product comes before the division, as 188 / 255 alone would be 0 in integers; i = 255
  // gives 12 + 188 = 200.
  for (int i = 0; i < 256; ++i) b += static_cast<char>(12 + i * 188 / 255);
  return b;
}

TEST(GraphBlockCommand, StatisticsLineAndTheScreenGivenBack) {
  test::Rig rig;
  Session& s = rig.s;
  s.flag(kHelpHidden) = 0;
  rig.port.Answer("U4096,512.", Block());
  rig.keyboard.Type("4096\r");
  // This key ends the graph; the ones before it answer the address prompt.
  rig.keyboard.Press("x");
  s.keyText = "\x07";
  const bool toBoard = GraphBlockCommand(s);

  EXPECT_EQ(rig.port.sent, "U4096,512.");
  const std::string row = s.block.pixels.RowText(24);
  // Reads cell by cell because ≡ fills one column but three bytes of UTF-8, so byte offsets in a
  // row's text are not columns.
  auto cols = [&](int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out += cp437::GlyphUtf8(s.block.pixels.TextAt(24, c).ch);
    return out;
  };
  EXPECT_EQ(cols(6, 28), "≡ Low: 0 ≡ High: 255 ≡ ");
  EXPECT_EQ(cols(52, 74), "≡ Low: 12 ≡ High: 200 ≡");
  // Both texts take 23 cells, the shorter one with a written blank at its end; the cells on either
  // side must stay untouched, not merely blank.
  EXPECT_FALSE(s.block.pixels.TextAt(24, 5).written);
  EXPECT_FALSE(s.block.pixels.TextAt(24, 29).written);
  EXPECT_FALSE(s.block.pixels.TextAt(24, 51).written);
  EXPECT_FALSE(s.block.pixels.TextAt(24, 75).written);
  EXPECT_EQ(s.block.pixels.TextAt(24, 6).attr, 0x07);

  // One switch to the pixel screen and one back.
  EXPECT_EQ(rig.display.pixelSwitches, 2);
  EXPECT_EQ(rig.display.pixels, nullptr) << "text screen shown again";
  // ShowGraph leaves only the high half in the buffer it is given, so the low half survives in
  // lowHalf alone.
  EXPECT_EQ(s.block.blockReply, Block().substr(256));
  EXPECT_EQ(s.block.lowHalf, Block().substr(0, 256));
  EXPECT_EQ(s.flag(kHelpHidden), 0);
  EXPECT_FALSE(toBoard);
  EXPECT_NE(s.screen.RowText(1).find("TAV Terminal"), std::string::npos);
  EXPECT_NE(s.screen.RowText(3).find("Toggle Help"), std::string::npos);
  EXPECT_TRUE(rig.keyboard.keys.empty());
}

TEST(GraphBlockCommand, HiddenHelpBoxStaysHidden) {
  test::Rig rig;
  rig.port.Answer("U0,512.", Block());
  // Text that is no number counts as address 0, hence U0 below.
  rig.keyboard.Type("abc\r");
  rig.keyboard.Press("x");
  GraphBlockCommand(rig.s);
  EXPECT_EQ(rig.port.sent, "U0,512.");
  EXPECT_EQ(rig.s.flag(kHelpHidden), 1);
  EXPECT_EQ(rig.s.screen.RowText(2), std::string(80, ' '));
  EXPECT_EQ(rig.s.screen.WindowTop(), kAreaTopWithoutHelp);
}

TEST(GraphBlockCommand, NoReplyAndNoEarlierBlockSkipsTheGraph) {
  test::Rig rig;
  rig.s.flag(kHelpHidden) = 0;
  // No closing key is queued: without a graph the command has to return by itself.
  rig.keyboard.Type("4096\r");
  const bool toBoard = GraphBlockCommand(rig.s);
  EXPECT_EQ(rig.display.pixelSwitches, 0) << "the text screen is never left";
  EXPECT_FALSE(toBoard);
  EXPECT_TRUE(rig.recorded.codes.empty());
  EXPECT_EQ(rig.s.flag(kHelpHidden), 0);
  EXPECT_NE(rig.s.screen.Dump().find("Receive Error: Display Table/Graph"), std::string::npos)
      << "the error stays readable";
}

TEST(GraphBlockCommand, NoReplyAfterAGoodFetchSkipsTheGraph) {
  test::Rig rig;
  // This is what an earlier graph leaves behind. A failed fetch keeps it, so a block that is not
  // empty is no proof of a new reply.
  rig.s.block.blockReply = Block().substr(256);
  rig.keyboard.Type("1\r");
  GraphBlockCommand(rig.s);
  EXPECT_EQ(rig.display.pixelSwitches, 0);
  EXPECT_NE(rig.s.screen.Dump().find("Receive Error: Display Table/Graph"), std::string::npos);
}

TEST(GraphBlockCommand, AnInfiniteAddressIsRefusedAndTheSessionGoesOn) {
  test::Rig rig;
  // 1e308 fits a double but not single precision, where it becomes infinite; it is refused before
  // anything is sent.
  rig.keyboard.Type("1e308\r");
  const bool toBoard = GraphBlockCommand(rig.s);
  EXPECT_TRUE(rig.port.sent.empty());
  EXPECT_EQ(rig.display.pixelSwitches, 0);
  EXPECT_NE(rig.s.screen.Dump().find("Start address out of range: 1e308"), std::string::npos);
  EXPECT_FALSE(toBoard);
}

// Of 513 bytes the first 512 are the graph; the last is shown on the text screen given back.
TEST(GraphBlockCommand, WhatFollowsTheBlockIsShownOnTheTextScreenAfterTheGraph) {
  test::Rig rig;
  rig.s.flag(kHelpHidden) = 0;
  rig.port.Answer("U0,512.", Block() + "!");
  rig.keyboard.Type("0\r");
  rig.keyboard.Press("x");
  GraphBlockCommand(rig.s);
  EXPECT_EQ(rig.display.pixelSwitches, 2);
  EXPECT_EQ(rig.s.block.lowHalf, Block().substr(0, 256));
  // The high half is the last 256 bytes of what is split, so the extra byte must be taken off
  // first or this half would start one byte late.
  EXPECT_EQ(rig.s.block.highHalf, Block().substr(256));
  EXPECT_EQ(rig.s.screen.RowText(9), test::Pad("!"));
}

TEST(GraphBlockCommand, MissingFontIsAMessageAndAKey) {
  test::Rig rig;
  rig.s.block.pixels = PixelScreen(SystemFonts({"/nonexistent/font"}));
  rig.port.Answer("U0,512.", Block());
  rig.keyboard.Type("\r");
  std::string shown;
  // The screen is copied while the command waits for a key, and the key is pressed only then, so
  // the message is caught before the command goes on.
  rig.keyboard.onIdle = [&] {
    shown = rig.s.screen.Dump();
    rig.keyboard.Press("x");
  };
  GraphBlockCommand(rig.s);
  EXPECT_NE(shown.find("Graph font not found: install console-data or unifont"), std::string::npos);
  EXPECT_EQ(rig.display.pixelSwitches, 1);
}

}  // namespace
}  // namespace tav
