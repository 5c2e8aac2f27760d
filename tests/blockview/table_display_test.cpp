// The table screen of a 256-byte half.
#include <gtest/gtest.h>

#include "blockview/commands.h"
#include "fakes/fakes.h"

namespace tav {
namespace {

// Runs ShowTable on a faked session and compares the screen text and colours row by row. Each test
// sets the text window to rows 2-24 and queues a key before the call, because the table waits for
// one before it returns.
std::string Counting256() {
  std::string r;
  for (int i = 0; i < 256; ++i) r += static_cast<char>(i);
  return r;
}

// The glyph is a string because a box-drawing character takes several bytes in UTF-8, so
// std::string(n, c) could not repeat it.
std::string Repeat(const std::string& glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

TEST(ShowTable, SixteenRowsOfSixteenValuesUnderTheTitle) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.keyboard.Press("x");
  ShowTable(rig.s, "4096", Counting256());
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(2), " ┌" + Repeat("─", 76) + "╖ ");
  EXPECT_EQ(t.RowText(4), " ╘" + Repeat("═", 76) + "╝ ");
  EXPECT_EQ(t.RowText(3),
            " │" + std::string(28, ' ') + "4096 - Table Display" + std::string(28, ' ') + "║ ");
  EXPECT_EQ(t.RowAttributes(2), "1-80:7/4");
  EXPECT_EQ(t.RowAttributes(3), "1-2:7/4 3-78:15/4 79-80:7/4");
  EXPECT_EQ(t.RowText(5),
            "   0    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15 ");
  EXPECT_EQ(t.RowText(6),
            "  16   17   18   19   20   21   22   23   24   25   26   27   28   29   30   31 ");
  EXPECT_EQ(t.RowText(20),
            " 240  241  242  243  244  245  246  247  248  249  250  251  252  253  254  255 ");
  EXPECT_EQ(t.RowAttributes(5), "1-80:7/0");
  EXPECT_EQ(t.RowText(21), std::string(80, ' '));
  EXPECT_EQ(t.Row(), 21);
  // The queued key is read once and used up, so it cannot reach whatever reads the keyboard next.
  EXPECT_EQ(rig.keyboard.reads, 1);
  EXPECT_TRUE(rig.keyboard.keys.empty());
}

TEST(ShowTable, TitleCentredInSeventySixColumns) {
  struct Case {
    std::string address;
    int left, right;
  };
  // "65280 - Table Display" is 21 long and leaves 55 blanks; the title of "100" is 19 long and
  // leaves 57. Halves of 27.5 and 28.5 both give 28 on the left, as rounding to even does.
  for (const Case& c : {Case{"4096", 28, 28}, Case{"65280", 28, 27}, Case{"100", 28, 29}}) {
    test::Rig rig;
    rig.s.screen.SetWindow(2, 24);
    rig.keyboard.Press(test::F1());  // an extended key ends the wait too
    ShowTable(rig.s, c.address, Counting256());
    EXPECT_EQ(rig.s.screen.RowText(3), " │" + std::string(c.left, ' ') + c.address +
                                           " - Table Display" + std::string(c.right, ' ') + "║ ")
        << c.address;
  }
}

// 4 + 15 * 5 = 79 columns, so a row of sixteen values ends in one blank at column 80.
TEST(ShowTable, ColumnOneIsFourWideTheOthersFive) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.keyboard.Press("x");
  std::string half(256, '\0');
  half[0] = 7;
  half[1] = 7;
  ShowTable(rig.s, "0", half);
  EXPECT_EQ(rig.s.screen.RowText(5).substr(0, 9), "   7    7");
}

}  // namespace
}  // namespace tav
