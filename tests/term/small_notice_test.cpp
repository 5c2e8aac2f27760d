// The small-terminal notice at the sizes a user meets, down to a window of a few cells.
#include "term/small_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tav {
namespace {

using Lines = std::vector<std::string>;

TEST(SmallTerminalNotice, FitsTheWindow) {
  const struct {
    int cols, rows;
    Lines lines;
  } cases[] = {
      {79, 24, {"tavterm needs a terminal of at least 80 x 24; this one is 79 x 24"}},
      {60, 20, {"tavterm needs a terminal of at least 80 x 24;", "this one is 60 x 20"}},
      {40, 20, {"tavterm needs a terminal of at least", "80 x 24; this one is 40 x 20"}},
      {20, 10, {"tavterm needs a", "terminal of at least", "80 x 24; this one is", "20 x 10"}},
      // The whole wording would take 8 rows: the short one.
      {10, 6, {"tavterm", "needs", "80 x 24,", "has 10 x 6"}},
      // Narrower than a size: the size is cut into pieces, never lost.
      {4,
       30,
       {"tavt", "erm", "need", "s a", "term", "inal", "of", "at", "leas", "t", "80 x", " 24;",
        "this", "one", "is", "4 x ", "30"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SmallTerminalNotice(c.cols, c.rows), c.lines) << c.cols << " x " << c.rows;
  }
}

// Whatever the size, no line is wider than the window and every character of the wording is
// there, in order.
TEST(SmallTerminalNotice, NeverCutOff) {
  for (int cols = 1; cols < 80; ++cols) {
    for (int rows = 1; rows < 24; ++rows) {
      const Lines lines = SmallTerminalNotice(cols, rows);
      std::string text;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<size_t>(cols)) << cols << " x " << rows;
        for (char ch : line) {
          if (ch != ' ') text += ch;
        }
      }
      const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
      EXPECT_TRUE(text == "tavtermneedsaterminalofatleast80x24;thisoneis" + size ||
                  text == "tavtermneeds80x24,has" + size)
          << cols << " x " << rows << ": " << text;
      if (cols >= 10 && rows >= 6) {
        EXPECT_LE(lines.size(), static_cast<size_t>(rows)) << cols << " x " << rows;
      }
    }
  }
}

}  // namespace
}  // namespace tav
