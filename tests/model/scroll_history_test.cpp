// The terminal area's history: lines kept with their colours, the oldest going at 10,000, the
// screen feeding it from its scrolls and clears of the terminal area only.
#include "model/scroll_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text_screen.h"

namespace tav {
namespace {

using Row = ScrollHistory::Row;

Row Blank() {
  Row r;
  r.fill(Cell{' ', 0x07});
  return r;
}

Row Text(const std::string& text, uint8_t attr = 0x07) {
  Row r = Blank();
  for (size_t i = 0; i < text.size() && i < r.size(); ++i) r[i] = Cell{uint8_t(text[i]), attr};
  return r;
}

std::string Chars(const Row& r) {
  std::string s;
  for (const Cell& c : r) s += static_cast<char>(c.ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ScrollHistory, LinesComeBackWithTheirColours) {
  Row mixed = Text("prompt: 4096", 0x03);
  for (int c = 8; c < 12; ++c) mixed[c].attr = 0x07;
  Row bar = Text("  Disk full  ", 0x4E);
  for (Cell& c : bar) c.attr = 0x4E;  // a bar's blanks on red are kept to the last column
  Row checker = Blank();
  for (int c = 0; c < 80; ++c)
    checker[c] = Cell{uint8_t('a' + c % 26), uint8_t(c % 2 ? 0x0C : 0x07)};
  Row trailing = Text("x");
  trailing[40] = Cell{' ', 0x03};  // a blank on black in another colour looks the same: dropped
  const std::vector<Row> rows = {Text("plain"), mixed, bar, checker, Blank(), trailing};

  ScrollHistory h;
  for (const Row& r : rows) h.Add(r.data());
  ASSERT_EQ(h.Size(), rows.size());
  for (size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_EQ(h.Line(i), rows[i]) << "line " << i;
  EXPECT_EQ(h.Line(5), Text("x"));
}

TEST(ScrollHistory, KeepsTheLast10000LinesInBoundedMemory) {
  ScrollHistory h;
  // The costliest line: 80 glyphs whose colour changes at every cell.
  Row worst = Blank();
  for (int c = 0; c < 80; ++c) worst[c] = Cell{'#', uint8_t(c % 2 ? 0x1E : 0x07)};
  const size_t total = 25000;
  for (size_t i = 0; i < total; ++i) {
    Row r = worst;
    const std::string n = std::to_string(i);
    for (size_t k = 0; k < n.size(); ++k) r[k].ch = uint8_t(n[k]);
    h.Add(r.data());
  }
  EXPECT_EQ(h.Size(), ScrollHistory::kLines);
  EXPECT_EQ(h.Added(), total);
  EXPECT_EQ(Chars(h.Line(0)).substr(0, 5), "15000");
  EXPECT_EQ(Chars(h.Line(ScrollHistory::kLines - 1)).substr(0, 5), "24999");
  EXPECT_EQ(h.Line(0)[79].attr, 0x1E);
  EXPECT_LE(h.HeldBytes(), size_t{2} << 20);
}

TEST(ScrollHistory, ATakesLinesInOneStepAreTheLinesOneByOne) {
  // More lines in one step than the history keeps, after some already there.
  std::vector<Cell> take;
  for (size_t i = 0; i < ScrollHistory::kLines + 7; ++i) {
    Row r = Text(std::to_string(i), uint8_t(i % 3 ? 0x07 : 0x1E));
    if (i % 5 == 0) r[70] = Cell{'|', 0x0C};
    take.insert(take.end(), r.begin(), r.end());
  }
  ScrollHistory oneByOne, inOneStep;
  for (ScrollHistory* h : {&oneByOne, &inOneStep}) h->Add(Text("before").data());
  for (size_t i = 0; i < take.size(); i += 80) oneByOne.Add(&take[i]);
  inOneStep.Add(take.data(), take.size() / 80);
  ASSERT_EQ(inOneStep.Size(), oneByOne.Size());
  EXPECT_EQ(inOneStep.Added(), oneByOne.Added());
  for (size_t i = 0; i < oneByOne.Size(); ++i) {
    ASSERT_EQ(inOneStep.Line(i), oneByOne.Line(i)) << "line " << i;
  }
  EXPECT_EQ(Chars(inOneStep.Line(0)).substr(0, 1), "7");
}

// A session's screen: status row 1, help box rows 2-8, terminal area rows 9-24.
struct Screen {
  Screen() {
    t.SetHistory(&h);
    t.SetWindow(9, 24);
    t.SetHistoryArea(9);
  }
  ScrollHistory h;
  TextScreen t;
};

TEST(ScrollHistory, TheAreaFeedsItFromScrollsAndClears) {
  Screen s;
  for (int i = 1; i <= 20; ++i) {
    s.t.Print("line " + std::to_string(i));
    s.t.NewLine();
  }
  // 20 lines and the cursor's empty row in 16 rows: lines 1 to 5 scrolled off.
  ASSERT_EQ(s.h.Size(), 5u);
  EXPECT_EQ(Chars(s.h.Line(0)), "line 1");
  EXPECT_EQ(Chars(s.h.Line(4)), "line 5");

  s.t.Clear();  // rows up to the last one holding anything
  ASSERT_EQ(s.h.Size(), 20u);
  EXPECT_EQ(Chars(s.h.Line(19)), "line 20");
  s.t.Clear();  // an empty area adds nothing
  EXPECT_EQ(s.h.Size(), 20u);
}

TEST(ScrollHistory, RowsOutsideTheAreaAreNotKept) {
  Screen s;
  s.t.SetWindow(1, 1);  // the status line
  s.t.Print("status");
  s.t.NewLine();
  s.t.SetWindow(2, 24);  // the help box is cleared together with the area: only the area counts
  s.t.Locate(3, 1);
  s.t.Print("help box");
  s.t.Locate(10, 1);
  s.t.Print("board text");
  s.t.Clear();
  ASSERT_EQ(s.h.Size(), 2u);
  EXPECT_EQ(Chars(s.h.Line(0)), "");
  EXPECT_EQ(Chars(s.h.Line(1)), "board text");

  TextScreen before;  // no area yet (start-up): nothing kept
  ScrollHistory none;
  before.SetHistory(&none);
  before.Print("Initializing ...");
  before.Clear();
  EXPECT_EQ(none.Size(), 0u);
}

}  // namespace
}  // namespace tav
