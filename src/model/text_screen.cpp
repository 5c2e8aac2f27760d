// The text-screen rules: wrap, pending scroll, fits-or-new-row, window scroll and clear.
#include "model/text_screen.h"

#include <algorithm>

#include "model/cp437.h"
#include "model/scroll_history.h"

namespace tav {

// Cells lie row by row in one flat array, and writing to them stamps the touched rows with a new
// generation. Glyphs follow the cursor's rules, which call back into ScrollUp when the window has
// to move. Rows about to be lost are offered to the history before they are overwritten. Rows and
// columns count from 1, hence the "- 1" in the indexes. Construction runs Reset while no history
// is set yet, so nothing is kept then.
TextScreen::TextScreen() {
  Reset();
}

void TextScreen::SetColour(int foreground, int background) {
  attr_ = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void TextScreen::SetWindow(int top, int bottom) {
  // The bottom is clamped against the corrected top, so top <= bottom holds afterwards: 30 and 10
  // become 25 and 25.
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  top_ = top;
  bottom_ = bottom;
  cursor_.row = top_;
  cursor_.col = 1;
}

void TextScreen::Locate(int row, int col) {
  cursor_.row = std::clamp(row, 1, kRows);
  cursor_.col = std::clamp(col, 1, kCols);
}

// Rows first to last of the terminal area go into the history, up to the last that is not blank.
void TextScreen::KeepRows(int first, int last) {
  if (history_ == nullptr || areaTop_ <= 0) return;
  // Row 25 is left out even when the caller names it, and so are rows above the area.
  first = std::max(first, areaTop_);
  last = std::min(last, kRows - 1);
  // The foreground is ignored, since a space does not show it; a space on a coloured background
  // counts as content.
  const auto blank = [](const Cell& c) { return c.ch == ' ' && (c.attr >> 4) == 0; };
  while (last >= first) {
    const Cell* row = &cells_[(last - 1) * kCols];
    if (!std::all_of(row, row + kCols, blank)) break;
    --last;
  }
  // Blank rows between filled ones are kept; only the trailing ones were dropped.
  for (int r = first; r <= last; ++r) history_->Add(&cells_[(r - 1) * kCols]);
}

void TextScreen::ScrollUp() {
  if (history_ != nullptr && areaTop_ > 0 && top_ >= areaTop_ && top_ < kRows) {
    if (gathering_) {
      // Kept with the take's other rows that leave, for the history in one step.
      leaving_.insert(leaving_.end(), RowCells(top_), RowCells(top_) + kCols);
    } else {
      history_->Add(RowCells(top_));
    }
  }
  if (gathering_) {
    // The top row becomes the bottom one, blank; the rows move when the scrolls are applied.
    Cell* row = RowCells(top_);
    std::fill(row, row + kCols, Cell{' ', attr_});
    shift_ = (shift_ + 1) % (bottom_ - top_ + 1);
    scrolled_ = true;
    ++scrolls_;
    return;
  }
  auto first = cells_.begin() + (top_ - 1) * kCols;
  auto last = cells_.begin() + bottom_ * kCols;
  std::copy(first + kCols, last, first);
  std::fill(last - kCols, last, Cell{' ', attr_});
  ++scrolls_;
  Changed(top_, bottom_);
}

// Moves to column 1 of the next row, scrolling when the cursor is on the window's bottom row.
void TextScreen::AdvanceRow() {
  cursor_.NextRow(bottom_, [this] { ScrollUp(); });
}

void TextScreen::ApplyScrolls() {
  gathering_ = false;
  if (!leaving_.empty()) {
    history_->Add(leaving_.data(), leaving_.size() / kCols);
    leaving_.clear();
  }
  if (shift_ != 0) {
    // The rows above the window's logical top go below the others: three block copies (a
    // rotate would swap cell by cell).
    Cell* first = &cells_[(top_ - 1) * kCols];
    const size_t head = static_cast<size_t>(shift_) * kCols;
    const size_t all = static_cast<size_t>(bottom_ - top_ + 1) * kCols;
    std::array<Cell, kRows * kCols> moved;
    std::copy_n(first, head, moved.begin());
    std::copy(first + head, first + all, first);
    std::copy_n(moved.begin(), head, first + all - head);
    shift_ = 0;
  }
  if (scrolled_) Changed(top_, bottom_);
  scrolled_ = false;
}

void TextScreen::PutByte(uint8_t b) {
  // With a scroll pending the column is 81, which would index past the row, and on row 25 past the
  // array.
  cursor_.Settle(bottom_, [this] { ScrollUp(); });
  cells_[(cursor_.row - 1) * kCols + (cursor_.col - 1)] = Cell{b, attr_};
  rowGenerations_[cursor_.row - 1] = ++generation_;
  cursor_.Advance(bottom_, [this] { ScrollUp(); });
}

void TextScreen::PutBytes(std::string_view bytes) {
  // A row's worth at a time: the cursor rules are the ones of PutByte, applied to the run's
  // first and last glyph (those between only move one column on).
  size_t i = 0;
  while (i < bytes.size()) {
    cursor_.Settle(bottom_, [this] { ScrollUp(); });
    const size_t n = std::min(static_cast<size_t>(kCols - cursor_.col + 1), bytes.size() - i);
    Cell* at = RowCells(cursor_.row) + (cursor_.col - 1);
    for (size_t k = 0; k < n; ++k) at[k] = Cell{static_cast<uint8_t>(bytes[i + k]), attr_};
    rowGenerations_[cursor_.row - 1] = ++generation_;
    i += n;
    cursor_.col += static_cast<int>(n) - 1;
    cursor_.Advance(bottom_, [this] { ScrollUp(); });
  }
}

void TextScreen::Print(std::string_view bytes) {
  cursor_.Fit(bytes.size(), bottom_, [this] { ScrollUp(); });
  for (char c : bytes) PutByte(static_cast<uint8_t>(c));
}

void TextScreen::NewLine() {
  // After a full bottom row the window thus scrolls twice, leaving an empty row.
  Settle();
  AdvanceRow();
}

void TextScreen::Clear() {
  KeepRows(top_, bottom_);
  for (int r = top_; r <= bottom_; ++r) {
    std::fill_n(cells_.begin() + (r - 1) * kCols, kCols, Cell{' ', attr_});
  }
  cursor_.row = top_;
  cursor_.col = 1;
  Changed(top_, bottom_);
}

void TextScreen::Reset() {
  KeepRows(1, kRows);
  attr_ = 0x07;
  cells_.fill(Cell{' ', 0x07});
  top_ = 1;
  bottom_ = kRows;
  cursor_.row = 1;
  cursor_.col = 1;
  Changed(1, kRows);
}

void TextScreen::Changed(int first, int last) {
  ++generation_;
  std::fill(rowGenerations_.begin() + (first - 1), rowGenerations_.begin() + last, generation_);
}

std::string TextScreen::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kCols; ++c) out += cp437::GlyphUtf8(At(row, c).ch);
  return out;
}

std::string TextScreen::RowAttributes(int row) const {
  std::string out;
  int start = 1;
  // The extra step to column 81 closes the last run; the bounds test keeps At from reading there.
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
