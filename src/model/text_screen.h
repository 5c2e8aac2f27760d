// The model of the 80 x 25 colour text screen: cells of (code page 437 byte, attribute), the
// current colour, the text window and the cursor. It never touches a terminal; the renderer
// copies a finished model out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/text_cursor.h"

namespace tav {

class ScrollHistory;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground, colours in CGA order
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  TextScreen();

  // Colour numbers 0-15, foreground on background.
  void SetColour(int foreground, int background);
  uint8_t Attribute() const { return attr_; }
  int Foreground() const { return attr_ & 0x0F; }
  int Background() const { return attr_ >> 4; }

  // The text window is a band of whole rows (1-based, inclusive); setting it homes the cursor.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // Absolute cursor move, rows and columns from 1; cancels a pending scroll.
  void Locate(int row, int col);
  int Row() const { return cursor_.row; }
  // The cursor column; 81 while a scroll is pending after the last column of the bottom row.
  int Col() const { return cursor_.col; }

  // Prints bytes as glyphs at the cursor. A text that does not fit into the rest of the row, and
  // is not wider than the window, starts on a new row first. No byte is a control code.
  void Print(std::string_view bytes);
  // Draws one glyph at the cursor and advances it, wrapping after the last column.
  void PutByte(uint8_t b);
  // PutByte for each byte, in one go.
  void PutBytes(std::string_view bytes);
  // Between these two, the window's scrolls (PutBytes, NewLine) are gathered: the rows that
  // leave go into the history in one step, and the rows move once, at the end (a take of many
  // lines scrolls the window once). Nothing but PutBytes, NewLine and SetColour in between.
  void GatherScrolls() { gathering_ = true; }
  void ApplyScrolls();
  // Carries out a pending scroll now, so the cursor stands where the next glyph will go.
  void Settle() {
    cursor_.Settle(bottom_, [this] { ScrollUp(); });
  }
  // Cursor to column 1 of the next row; at the bottom row the window scrolls up one row.
  void NewLine();
  // Fills the window with blanks in the current colour and homes the cursor.
  void Clear();
  // Whole screen back to blanks in 7 on 0, window rows 1-25, cursor home (80 x 25 text mode).
  void Reset();

  const Cell& At(int row, int col) const { return cells_[(row - 1) * kCols + (col - 1)]; }
  void Put(int row, int col, Cell c) {
    cells_[(row - 1) * kCols + (col - 1)] = c;
    Changed(row, row);
  }

  // Test dumps: a row as UTF-8 text (trailing blanks kept), and a row's attributes as runs,
  // for example "1-80:7/0" or "1-1:7/1 2-79:7/1 80-80:15/1" ("first-last:fg/bg").
  std::string RowText(int row) const;
  std::string RowAttributes(int row) const;
  // All 25 rows as text, one per line.
  std::string Dump() const;

  // The terminal area's history: rows from `areaTop` to 24 that leave the screen, the window's
  // top row scrolled off or the rows a clear wipes (up to the last that holds more than blanks on
  // black), go into `history`. areaTop 0 (the start) keeps nothing.
  void SetHistory(ScrollHistory* history) { history_ = history; }
  void SetHistoryArea(int areaTop) { areaTop_ = areaTop; }
  int HistoryArea() const { return areaTop_; }

  // Bumped on every change; the renderer uses it to skip work when nothing changed.
  uint64_t Generation() const { return generation_; }
  // How many times the window scrolled up a row: a place noted before is that many rows higher.
  uint64_t Scrolls() const { return scrolls_; }
  // The generation of the last change to a row (from 1): the renderer looks only at the rows
  // that changed since its last frame.
  uint64_t RowGeneration(int row) const { return rowGenerations_[row - 1]; }

 private:
  void ScrollUp();
  // Row `row`'s cells where they stand while scrolls are gathered.
  Cell* RowCells(int row) {
    if (shift_ != 0 && row >= top_ && row <= bottom_) {
      row = top_ + (row - top_ + shift_) % (bottom_ - top_ + 1);
    }
    return &cells_[(row - 1) * kCols];
  }
  void AdvanceRow();
  void KeepRows(int first, int last);
  // Rows first to last changed: a new generation for the screen and for them.
  void Changed(int first, int last);

  std::array<Cell, kRows * kCols> cells_;
  uint8_t attr_ = 0x07;
  int top_ = 1, bottom_ = kRows;
  TextCursor cursor_;
  uint64_t generation_ = 0;
  uint64_t scrolls_ = 0;
  std::array<uint64_t, kRows> rowGenerations_{};
  ScrollHistory* history_ = nullptr;
  int areaTop_ = 0;
  // Gathered scrolls: the window's logical top row stands at physical row top_ + shift_.
  bool gathering_ = false;
  bool scrolled_ = false;
  int shift_ = 0;
  // The rows that left the window while scrolls are gathered, in order, for the history.
  std::vector<Cell> leaving_;
};

}  // namespace tav
