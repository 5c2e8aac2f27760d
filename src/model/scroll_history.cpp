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

}  // namespace

void ScrollHistory::Add(const Cell* cells) {
  int n = kCols;
  while (n > 0 && BlankOnBlack(cells[n - 1])) --n;
  // One pass: the glyphs, and the attribute runs as (length, attribute) pairs.
  uint8_t glyphs[kCols], runs[2 * kCols];
  int pairs = 0;
  for (int i = 0; i < n; ++i) {
    glyphs[i] = cells[i].ch;
    if (pairs > 0 && runs[2 * pairs - 1] == cells[i].attr) {
      ++runs[2 * pairs - 2];
    } else {
      runs[2 * pairs] = 1;
      runs[2 * pairs + 1] = cells[i].attr;
      ++pairs;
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
