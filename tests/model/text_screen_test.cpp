// The text-screen rules as small scenes.
#include "model/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/cp437.h"
#include "model/scroll_history.h"

namespace tav {
namespace {

// Plays small scenes on a TextScreen and checks the cells, colours and cursor they leave behind.
// Output wraps after column 80 inside a window of rows, and on the window's bottom row the scroll
// is held back, with the cursor at column 81, until more output comes. Trim cuts trailing blanks
// so that a row compares with its text alone. The later tests cover the code page table, the row
// generations that tell a renderer what changed, and PutBytes against PutByte.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(TextScreen, PrintAdvancesAndWrapsAfterColumn80) {
  TextScreen t;
  // 79 characters leave the cursor on the last column, so the next byte shows the wrap: above the
  // bottom row it happens at once, not pending.
  t.Print(std::string(79, 'a'));
  EXPECT_EQ(t.Col(), 80);
  t.PutByte('b');
  EXPECT_EQ(t.Row(), 2);
  EXPECT_EQ(t.Col(), 1);
  t.PutByte('c');
  EXPECT_EQ(Trim(t.RowText(2)), "c");
  EXPECT_EQ(t.At(1, 80).ch, 'b');
}

TEST(TextScreen, NoByteIsAControlCode) {
  TextScreen t;
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  t.Print(std::string("\r\n\x07\x1a\x03\x00\xff", 7));
  // RowText is UTF-8: five glyphs of 3 bytes, a space for the zero byte and a 2-byte no-break
  // space for 0xFF make 18 bytes.
  EXPECT_EQ(t.RowText(1).substr(0, 18), "♪◙•→♥ \u00a0");
  EXPECT_EQ(t.Row(), 1);
  EXPECT_EQ(t.Col(), 8);
}

TEST(TextScreen, BottomRowScrollsOnlyWhenMoreOutputFollows) {
  TextScreen t;
  t.SetWindow(9, 24);
  t.Locate(24, 1);
  t.Print("first");
  t.Locate(24, 1);
  // 80 characters fit the row exactly and overwrite "first"; row 23 stays blank, which shows that
  // nothing has scrolled yet.
  t.Print(std::string(80, 'x'));
  EXPECT_EQ(t.Col(), 81);  // pending
  EXPECT_EQ(Trim(t.RowText(23)), "");
  t.PutByte('y');
  EXPECT_EQ(t.RowText(23), std::string(80, 'x'));
  EXPECT_EQ(Trim(t.RowText(24)), "y");
  EXPECT_EQ(t.Row(), 24);
  EXPECT_EQ(t.Col(), 2);
}

TEST(TextScreen, PendingScrollIsCancelledByACursorMove) {
  TextScreen t;
  t.SetWindow(1, 1);
  t.Print(std::string(80, 's'));
  // The window is a single row, so a scroll carried out here would wipe the status line. Locate
  // must drop the pending one before "Log" is printed.
  t.Locate(1, 50);
  t.Print("Log");
  EXPECT_EQ(t.RowText(1).substr(49, 3), "Log");
  EXPECT_EQ(t.RowText(1)[0], 's');
}

TEST(TextScreen, ScrollMovesOnlyTheWindowAndBlanksInCurrentColour) {
  TextScreen t;
  t.Locate(1, 1);
  t.Print("status");
  t.SetWindow(9, 24);
  t.Print("top of area");
  t.SetColour(7, 1);
  t.Locate(24, 1);
  // NewLine on the bottom row scrolls at once, unlike a row that has just been filled.
  t.NewLine();
  EXPECT_EQ(Trim(t.RowText(1)), "status");
  EXPECT_EQ(Trim(t.RowText(8)), "");
  EXPECT_EQ(Trim(t.RowText(9)), "");  // "top of area" scrolled out of the window
  // A run reads as first column, last column, foreground and background: the whole new row is 7 on
  // 1.
  EXPECT_EQ(t.RowAttributes(24), "1-80:7/1");
  EXPECT_EQ(t.Row(), 24);
}

struct FitCase {
  int startCol;
  int length;
  int expectRow, expectCol;  // where the text's first character lands
};

class FitsOrNewRow : public ::testing::TestWithParam<FitCase> {};

// A text fits while startCol + length - 1 is at most 80: ten characters from column 71 end at 80,
// from 72 they would end at 81. A text wider than the window cannot fit anywhere, so it starts in
// place and wraps.
TEST_P(FitsOrNewRow, TextStartsOnANewRowWhenItDoesNotFit) {
  const FitCase c = GetParam();
  TextScreen t;
  t.Locate(3, c.startCol);
  t.Print(std::string(c.length, 'q'));
  EXPECT_EQ(t.At(c.expectRow, c.expectCol).ch, 'q');
  // When the text moved, its old place must be untouched; otherwise that cell is the text's own
  // start.
  if (c.expectRow != 3) {
    EXPECT_EQ(t.At(3, c.startCol).ch, ' ');
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FitsOrNewRow,
                         ::testing::Values(FitCase{71, 10, 3, 71},   // exactly fits
                                           FitCase{72, 10, 4, 1},    // one too many
                                           FitCase{1, 80, 3, 1},     // whole row
                                           FitCase{5, 81, 3, 5},     // wider than window: wraps
                                           FitCase{80, 1, 3, 80}));  // last column

TEST(TextScreen, NewLineAfterAFullRowLeavesAnEmptyRow) {
  TextScreen t;
  t.SetWindow(9, 24);
  t.Print(std::string(80, '='));
  // The full row 9 has already taken the cursor to row 10, so NewLine goes on to row 11 and leaves
  // row 10 empty.
  t.NewLine();
  t.Print("next");
  EXPECT_EQ(Trim(t.RowText(10)), "");
  EXPECT_EQ(Trim(t.RowText(11)), "next");
}

TEST(TextScreen, ClearFillsWindowInCurrentColourAndHomes) {
  TextScreen t;
  t.Print("row one");
  t.SetWindow(2, 24);
  t.Print("gone");
  t.SetColour(0, 7);
  t.Clear();
  EXPECT_EQ(Trim(t.RowText(1)), "row one");
  EXPECT_EQ(Trim(t.RowText(2)), "");
  EXPECT_EQ(t.RowAttributes(2), "1-80:0/7");
  // Row 25 lies below the window and keeps the default colours.
  EXPECT_EQ(t.RowAttributes(25), "1-80:7/0");
  EXPECT_EQ(t.Row(), 2);
  EXPECT_EQ(t.Col(), 1);
}

TEST(TextScreen, SettingTheWindowHomesTheCursor) {
  TextScreen t;
  t.Locate(20, 30);
  t.SetWindow(9, 24);
  EXPECT_EQ(t.Row(), 9);
  EXPECT_EQ(t.Col(), 1);
}

TEST(TextScreen, AttributeRunsDescribeColours) {
  TextScreen t;
  t.SetColour(0, 3);
  t.Print("abc");
  t.SetColour(7, 3);
  t.Print("d");
  EXPECT_EQ(t.RowAttributes(1), "1-3:0/3 4-4:7/3 5-80:7/0");
}

TEST(Cp437, GlyphTableRoundTrips) {
  for (int b = 1; b < 255; ++b) {
    // Byte 0 shows as a space just as 0x20 does, so that glyph cannot lead back to both; the loop
    // leaves out 0, 0x20 and 255.
    if (b == 0x20) continue;
    EXPECT_EQ(cp437::ByteFor(cp437::Glyph(static_cast<uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(Cp437("│║≡"), "\xB3\xBA\xF0");
  EXPECT_EQ(cp437::GlyphUtf8(0x03), "♥");
  EXPECT_EQ(cp437::GlyphUtf8(0x07), "•");
  EXPECT_EQ(cp437::GlyphUtf8(0x1A), "→");
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

// The renderer draws only the rows whose generation moved: every change must move its rows' and
// leave the others'.
TEST(TextScreen, AChangeMovesTheGenerationOfItsRowsOnly) {
  struct Case {
    const char* what;
    std::function<void(TextScreen&)> change;
    std::vector<int> rows;  // the rows that changed
  };
  const std::vector<Case> cases = {
      {"a byte", [](TextScreen& t) { t.Locate(5, 10), t.PutByte('x'); }, {5}},
      {"a cell put",
       [](TextScreen& t) {
         t.Put(7, 1, Cell{'y', 0x1F});
       },
       {7}},
      {"a scroll of the window",
       [](TextScreen& t) { t.SetWindow(9, 24), t.Locate(24, 1), t.NewLine(); },
       {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
      {"a clear of the window", [](TextScreen& t) { t.SetWindow(3, 4), t.Clear(); }, {3, 4}},
  };
  for (const Case& c : cases) {
    TextScreen t;
    std::vector<uint64_t> before;
    for (int r = 1; r <= TextScreen::kRows; ++r) before.push_back(t.RowGeneration(r));
    c.change(t);
    std::vector<int> changed;
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      if (t.RowGeneration(r) != before[r - 1]) changed.push_back(r);
    }
    EXPECT_EQ(changed, c.rows) << c.what;
  }
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

// A run put at once leaves the screen, its rows' generations aside, as the same bytes put one
// by one: at the end of a row, on the bottom row with its pending scroll, in a window.
TEST(TextScreen, PutBytesIsPutByteForEachByte) {
  struct Case {
    const char* what;
    int top, bottom, row, col;
    size_t length;
  };
  // Ten bytes from column 71 end at 80, and twenty from 61 on row 24 end there too, with the
  // scroll pending. The 400 bytes are five rows in the two that are left, so they scroll. Unlike
  // Print, a run from column 75 is not moved to a new row: 6 bytes stay and 14 follow below.
  const std::vector<Case> cases = {
      {"inside a row", 1, 25, 3, 5, 10},
      {"to the last column", 1, 25, 3, 71, 10},
      {"over a row's end", 1, 25, 3, 75, 20},
      {"over several rows", 1, 25, 2, 40, 300},
      {"on the bottom row, up to the pending scroll", 9, 24, 24, 61, 20},
      {"past the bottom row", 9, 24, 23, 1, 400},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // The pattern repeats after 200 bytes, not after 80, so the rows of a long run differ and a
    // misplaced one shows.
    for (size_t i = 0; i < c.length; ++i) bytes.push_back(static_cast<char>(33 + i % 200));
    TextScreen one, run;
    for (TextScreen* t : {&one, &run}) {
      t->SetWindow(c.top, c.bottom);
      t->Locate(c.row, c.col);
    }
    for (char b : bytes) one.PutByte(static_cast<uint8_t>(b));
    run.PutBytes(bytes);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      EXPECT_EQ(run.RowText(r), one.RowText(r)) << c.what << ", row " << r;
    }
    EXPECT_EQ(run.Row(), one.Row()) << c.what;
    EXPECT_EQ(run.Col(), one.Col()) << c.what;
    // The pending scroll is the same too: one more byte lands alike.
    one.PutByte('#');
    run.PutBytes("#");
    EXPECT_EQ(run.RowText(c.bottom), one.RowText(c.bottom)) << c.what;
  }
}

// Scrolls gathered over a take leave the screen, its history and the cursor as the same take
// scrolled row by row: lines shorter and longer than a row, empty ones, a pending scroll at the
// end, more lines than the window has rows, and a take that does not scroll at all.
TEST(TextScreen, GatheredScrollsAreTheScrollsOneByOne) {
  const std::string takes[] = {"ab", std::string(79, 'w') + "\r\r" + std::string(170, 'l'),
                               std::string(80, 'p'), "x\r"};
  std::string many;
  for (int i = 0; i < 60; ++i)
    many += std::string(static_cast<size_t>(i * 7 % 95), 'a' + i % 26) + "\r";
  ScrollHistory hOne, hRun;
  TextScreen one, run;
  for (auto [t, h] : {std::pair{&one, &hOne}, std::pair{&run, &hRun}}) {
    t->SetHistory(h);
    t->SetWindow(9, 24);
    t->SetHistoryArea(9);
    t->SetColour(3, 1);
  }
  auto put = [](TextScreen& t, const std::string& take) {
    for (size_t i = 0; i < take.size();) {
      const size_t end = std::min(take.find('\r', i), take.size());
      t.PutBytes(std::string_view(take).substr(i, end - i));
      if (end < take.size()) t.NewLine();
      i = end + 1;
    }
  };
  std::vector<std::string> all(std::begin(takes), std::end(takes));
  all.push_back(many);
  all.push_back("y");
  for (const std::string& take : all) {
    const uint64_t before = run.Generation();
    put(one, take);
    run.GatherScrolls();
    put(run, take);
    run.ApplyScrolls();
    EXPECT_NE(run.Generation(), before);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      ASSERT_EQ(run.RowText(r), one.RowText(r)) << "row " << r;
      ASSERT_EQ(run.RowAttributes(r), one.RowAttributes(r)) << "row " << r;
    }
    EXPECT_EQ(run.Row(), one.Row());
    EXPECT_EQ(run.Col(), one.Col());
    EXPECT_EQ(run.Scrolls(), one.Scrolls());
    ASSERT_EQ(hRun.Size(), hOne.Size());
    for (size_t i = 0; i < hOne.Size(); ++i) ASSERT_EQ(hRun.Line(i), hOne.Line(i)) << "line " << i;
  }
  EXPECT_GT(hOne.Size(), 60u);
}

}  // namespace
}  // namespace tav
