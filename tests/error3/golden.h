// Golden screens for the failure tests: expected rows of text and attributes, checked row by row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "model/text_screen.h"

namespace tav::test {

struct GoldenRow {
  int row;
  std::string text;   // UTF-8, padded to 80 glyphs with blanks
  std::string attrs;  // as TextScreen::RowAttributes gives them
};

// Rows first..last not listed must be blank in 7 on 0.
inline void ExpectScreen(const TextScreen& screen, const std::vector<GoldenRow>& rows,
                         int first = 1, int last = TextScreen::kRows) {
  for (int r = first; r <= last; ++r) {
    GoldenRow want{r, "", "1-80:7/0"};
    for (const GoldenRow& g : rows) {
      if (g.row == r) want = g;
    }
    EXPECT_EQ(screen.RowText(r), Pad(want.text)) << "row " << r;
    EXPECT_EQ(screen.RowAttributes(r), want.attrs) << "row " << r;
  }
}

}  // namespace tav::test
