// The cursor rules that the text screen and the graphics screen's text share: 80 columns over a
// band of rows whose bottom row scrolls, wrap after the last column, the pending scroll after a
// glyph in the last column of the bottom row, and a text that does not fit into the rest of the
// row (and is not wider than a row) starting on a new row. `scroll` moves the band up one row.
#pragma once

#include <cstddef>

namespace tav {

struct TextCursor {
  static constexpr int kCols = 80;
  int row = 1;
  int col = 1;  // 81 while a scroll is pending after the last column of the bottom row

  // Column 1 of the next row; on the bottom row the band scrolls instead.
  template <class Scroll>
  void NextRow(int bottom, Scroll scroll) {
    col = 1;
    if (row >= bottom) {
      row = bottom;
      scroll();
    } else {
      ++row;
    }
  }
  // A pending scroll happens now, so the cursor stands where the next glyph goes.
  template <class Scroll>
  void Settle(int bottom, Scroll scroll) {
    if (col > kCols) NextRow(bottom, scroll);
  }
  // After a glyph at the cursor: one column on, or the next row; the bottom row's last column
  // leaves the scroll pending until more output follows.
  template <class Scroll>
  void Advance(int bottom, Scroll scroll) {
    if (col < kCols) {
      ++col;
    } else if (row < bottom) {
      NextRow(bottom, scroll);
    } else {
      col = kCols + 1;
    }
  }
  // Before a text of `length` bytes: one that does not fit into the rest of the row, and is
  // not wider than a row, starts on a new row.
  template <class Scroll>
  void Fit(size_t length, int bottom, Scroll scroll) {
    const int room = kCols - col + 1;
    if (static_cast<int>(length) > room && static_cast<int>(length) <= kCols && col > 1) {
      NextRow(bottom, scroll);
    }
  }
};

}  // namespace tav
