// The text-screen rules: wrap, pending scroll, fits-or-new-row, window scroll and clear.
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace tav {

// Applies text output to a grid of character cells, using a cursor, a current colour attribute and
// a window of rows that scrolls. Print hands its bytes one at a time to PutByte, which writes a
// cell and moves the cursor; AdvanceRow and ScrollUp make the row changes. Rows and columns count
// from 1, and column kCols + 1 means that the window's bottom row is full and its scroll is still
// owed. Whatever changes the cells also raises generation_.
TextScreen::TextScreen() {
  Reset();
}

void TextScreen::SetColour(int foreground, int background) {
  // Background in the high four bits, foreground in the low: 7 on 1 gives 0x17.
  attr_ = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void TextScreen::SetWindow(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  col_ = 1;
}

void TextScreen::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

void TextScreen::ScrollUp() {
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Cell{' ', attr_});
  ++generation_;
}

// Moves to column 1 of the next row, scrolling when the cursor is on the window's bottom row.
void TextScreen::AdvanceRow() {
  col_ = 1;
  if (row_ >= bottom_) {
    row_ = bottom_;
    ScrollUp();
  } else {
    ++row_;
  }
}

void TextScreen::PutByte(uint8_t b) {
  if (col_ > kCols) AdvanceRow();  // the pending scroll happens now that more output follows
  cells_[(row_ - 1) * kCols + (col_ - 1)] = Cell{b, attr_};
  ++generation_;
  if (col_ < kCols) {
    ++col_;
  } else if (row_ < bottom_) {
    AdvanceRow();
  } else {
    col_ = kCols + 1;  // last column of the bottom row: scroll pending
  }
}

void TextScreen::Print(std::string_view bytes) {
  // With a scroll pending, room is 0, so a text of 1 to kCols bytes moves to the new row here,
  // while an empty one leaves the scroll pending.
  const int room = kCols - col_ + 1;
  if (static_cast<int>(bytes.size()) > room && static_cast<int>(bytes.size()) <= kCols &&
      col_ > 1) {
    AdvanceRow();
  }
  for (char c : bytes) PutByte(static_cast<uint8_t>(c));
}

void TextScreen::NewLine() {
  // A pending scroll is carried out first, so after a full bottom row the window moves up twice
  // and a blank row stays between.
  if (col_ > kCols) AdvanceRow();
  AdvanceRow();
}

void TextScreen::Clear() {
  for (int r = top_; r <= bottom_; ++r) {
    std::fill_n(cells_.begin() + (r - 1) * kCols, kCols, Cell{' ', attr_});
  }
  row_ = top_;
  col_ = 1;
  ++generation_;
}

void TextScreen::Reset() {
  attr_ = 0x07;
  cells_.fill(Cell{' ', 0x07});
  top_ = 1;
  bottom_ = kRows;
  row_ = 1;
  col_ = 1;
  ++generation_;
}

std::string TextScreen::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kCols; ++c) out += cp437::GlyphUtf8(At(row, c).ch);
  return out;
}

std::string TextScreen::RowAttributes(int row) const {
  std::string out;
  int start = 1;
  // Runs one column past the end so that the last run is written too; the column test comes first
  // and keeps At inside the row.
  for (int c = 2; c <= kCols + 1; ++c) {
    if (c <= kCols && At(row, c).attr == At(row, start).attr) continue;
    const uint8_t a = At(row, start).attr;
    if (!out.empty()) out += ' ';
    out += std::to_string(start) + "-" + std::to_string(c - 1) + ":" + std::to_string(a & 0x0F) +
           "/" + std::to_string(a >> 4);
    start = c;
  }
  return out;
}

std::string TextScreen::Dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) out += RowText(r) + "\n";
  return out;
}

}  // namespace tav
