// The compact history of the terminal area. A line is stored as: the count n of cells kept
// (0-80), the n glyphs, then either the count k of attribute runs and k pairs (length,
// attribute), or 0xFF and n attributes, whichever is shorter.
#include "model/scroll_history.h"

#include <algorithm>
#include <cstring>

namespace tav {
namespace {

constexpr int kCols = TextScreen::kCols;
constexpr uint8_t kPerCell = 0xFF;
constexpr Cell kBlank{' ', 0x07};

bool BlankOnBlack(const Cell& c) {
  return c.ch == ' ' && (c.attr >> 4) == 0;
}

// The cells kept of a row: up to the last that is not a blank on black, four cells at a time
// where they all are.
int KeptCells(const Cell* cells) {
  static_assert(sizeof(Cell) == 2 && kCols % 4 == 0);
  const Cell maskCell{0xFF, 0xF0}, blankCell{' ', 0x00};
  const Cell masks[4] = {maskCell, maskCell, maskCell, maskCell};
  const Cell blanks[4] = {blankCell, blankCell, blankCell, blankCell};
  uint64_t mask, blank;
  std::memcpy(&mask, masks, sizeof mask);
  std::memcpy(&blank, blanks, sizeof blank);
  int n = kCols;
  while (n >= 4) {
    uint64_t four;
    std::memcpy(&four, cells + n - 4, sizeof four);
    if ((four & mask) != blank) break;
    n -= 4;
  }
  while (n > 0 && BlankOnBlack(cells[n - 1])) --n;
  return n;
}

}  // namespace

void ScrollHistory::Add(const Cell* cells) {
  Store(cells);
}

void ScrollHistory::Add(const Cell* rows, size_t count) {
  // Lines that the same step would push out again are never stored.
  const size_t skipped = count > kLines ? count - kLines : 0;
  added_ += skipped;
  for (size_t i = skipped; i < count; ++i) Store(rows + i * kCols);
}

void ScrollHistory::Store(const Cell* cells) {
  const int n = KeptCells(cells);
  uint8_t glyphs[kCols], runs[2 * kCols];
  bool oneAttr = true;
  for (int i = 0; i < n; ++i) {
    glyphs[i] = cells[i].ch;
    oneAttr &= cells[i].attr == cells[0].attr;
  }
  // The attribute runs as (length, attribute) pairs: one for a line in one colour, as most are.
  int pairs = 0;
  if (n > 0 && oneAttr) {
    runs[0] = static_cast<uint8_t>(n);
    runs[1] = cells[0].attr;
    pairs = 1;
  } else {
    for (int i = 0; i < n; ++i) {
      if (pairs > 0 && runs[2 * pairs - 1] == cells[i].attr) {
        ++runs[2 * pairs - 2];
      } else {
        runs[2 * pairs] = 1;
        runs[2 * pairs + 1] = cells[i].attr;
        ++pairs;
      }
    }
  }
  const bool perCell = 2 * pairs > n;
  const size_t size = 2 + static_cast<size_t>(n) + (perCell ? n : 2 * pairs);

  if (lines_.size() >= kLines) DropOldest();
  if (used_ + size > kBlockBytes) {
    blocks_.push_back(spare_ ? std::move(spare_) : std::make_unique<uint8_t[]>(kBlockBytes));
    used_ = 0;
  }
  const Ref ref{firstBlock_ + blocks_.size() - 1, static_cast<uint32_t>(used_)};
  uint8_t* out = BytesAt(ref);
  *out++ = static_cast<uint8_t>(n);
  std::memcpy(out, glyphs, static_cast<size_t>(n));
  out += n;
  if (perCell) {
    *out++ = kPerCell;
    for (int i = 0; i < n; ++i) *out++ = cells[i].attr;
  } else {
    *out++ = static_cast<uint8_t>(pairs);
    std::memcpy(out, runs, 2 * static_cast<size_t>(pairs));
  }
  used_ += size;
  lines_.push_back(ref);
  ++added_;
}

void ScrollHistory::DropOldest() {
  lines_.pop_front();
  // A block that no line uses any more is freed (the newest one stays: it is being filled).
  while (blocks_.size() > 1 && (lines_.empty() || lines_.front().block > firstBlock_)) {
    spare_ = std::move(blocks_.front());
    blocks_.pop_front();
    ++firstBlock_;
  }
}

ScrollHistory::Row ScrollHistory::Line(size_t i) const {
  Row row;
  row.fill(kBlank);
  if (i >= lines_.size()) return row;
  const uint8_t* in = BytesAt(lines_[i]);
  const int n = *in++;
  for (int c = 0; c < n; ++c) row[c].ch = *in++;
  const uint8_t runs = *in++;
  if (runs == kPerCell) {
    for (int c = 0; c < n; ++c) row[c].attr = *in++;
  } else {
    for (int r = 0, c = 0; r < runs; ++r) {
      const int length = *in++;
      const uint8_t attr = *in++;
      for (int k = 0; k < length && c < n; ++k) row[c++].attr = attr;
    }
  }
  return row;
}

}  // namespace tav
