// The frame writer's scrolls: which rows of the terminal moved since the last frame, and the
// scroll region and line feeds (or reverse ones) that move them there.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "term/frame_writer.h"

namespace tav {
namespace {

// A frame that changes fewer rows than this is drawn without looking for scrolled rows.
constexpr int kScrollLookRows = 3;
// A scroll is worth its strings when it saves drawing at least this many rows.
constexpr int kScrollGainRows = 2;

// The last column of the row before its blank end (blanks in the attribute of its last cell), or
// -1 for a row that is blank all through.
int LastGlyph(const Cell* row) {
  constexpr int kCols = TextScreen::kCols;
  const Cell end = row[kCols - 1];
  // Four cells at a time while they are blanks in the end's attribute, then one by one.
  static_assert(sizeof(Cell) == 2 && kCols % 4 == 0);
  const Cell blank{' ', end.attr};
  const Cell four[4] = {blank, blank, blank, blank};
  uint64_t blanks;
  std::memcpy(&blanks, four, sizeof blanks);
  int c = kCols;
  while (c >= 4) {
    uint64_t cells;
    std::memcpy(&cells, row + c - 4, sizeof cells);
    if (cells != blanks) break;
    c -= 4;
  }
  --c;
  while (c >= 0 && row[c].ch == ' ' && row[c].attr == end.attr) --c;
  return c;
}

}  // namespace

uint32_t FrameWriter::Scroll(const Frame& frame, int visible, uint32_t rows, std::string& out) {
  if (strings_.csr.empty()) return rows;
  std::array<bool, kRows> differs{};
  int changed = 0;
  for (int r = 0; r < visible; ++r) {
    differs[r] =
        !known_[r] || ((rows >> r & 1) != 0 && !RowsEqual(&frame[r * kCols], &shadow_[r * kCols]));
    changed += differs[r];
  }
  if (changed < kScrollLookRows) return rows;
  // The last glyph of each drawn row, looked for when a move first needs it (kUnseen before).
  constexpr int kUnseen = -2;
  std::array<int, kRows> lastGlyph;
  lastGlyph.fill(kUnseen);
  // Each row's first cell, now and as drawn, side by side: most rows that do not move are told
  // by it alone. A drawn row that starts with a blank in its end's colour may be blank all
  // through (-1, else its first cell).
  std::array<int, kRows> nowFirst{}, drawnFirst{}, blankFirst{};
  for (int r = 0; r < visible; ++r) {
    const Cell* drawn = &shadow_[r * kCols];
    nowFirst[r] = frame[r * kCols].ch | frame[r * kCols].attr << 8;
    drawnFirst[r] = drawn[0].ch | drawn[0].attr << 8;
    const bool blankStart = drawn[0].ch == ' ' && drawn[0].attr == drawn[kCols - 1].attr;
    blankFirst[r] = blankStart || !known_[r] ? -1 : drawnFirst[r];
  }
  // How the scroll can bring row `from` of the terminal to row `to`: kNo; kSame, the same row;
  // kGrown, the row that was being written grown at its end (what was blank after its glyphs
  // now written: drawn before the scroll, where the cursor is, so that a new line does not write
  // the line it ends again); kFilled, a blank row written on, which saves nothing by itself.
  enum Move : int8_t { kUntold = -1, kNo, kSame, kGrown, kFilled };
  // Each row's move by each shift, told once (the search, the run's ends and the drawing ask
  // again): memo[to][shift + kRows].
  std::array<std::array<Move, 2 * kRows>, kRows> memo;
  std::memset(memo.data(), kUntold, sizeof memo);
  auto tell = [&](int to, int from) {
    // Rows that differ mostly differ in their first cell. Then only a blank row can move (as
    // kFilled), and a row whose first cell is no blank of its end's colour is not blank.
    if (nowFirst[to] != drawnFirst[from] && blankFirst[from] >= 0) return kNo;
    if (!known_[from]) return kNo;
    const Cell* now = &frame[to * kCols];
    const Cell* drawn = &shadow_[from * kCols];
    int& last = lastGlyph[from];
    if (nowFirst[to] != drawnFirst[from]) {
      if (last == kUnseen) last = LastGlyph(drawn);
      return last < 0 ? kFilled : kNo;
    }
    if (RowsEqual(now, drawn)) return kSame;
    if (last == kUnseen) last = LastGlyph(drawn);
    if (last < 0) return kFilled;
    return std::memcmp(now, drawn, sizeof(Cell) * (last + 1)) == 0 ? kGrown : kNo;
  };
  auto moves = [&](int to, int from) {
    Move& m = memo[to][from - to + kRows];
    if (m == kUntold) m = tell(to, from);
    return m;
  };
  // The shift (row r now shows what row r + shift showed) and the run of rows it serves that
  // saves the most rows to draw.
  // The small shifts first: a shift of k rows saves at most the visible rows less k, so the
  // search ends where no larger shift can do better.
  // Only the rows that differ gain: the search looks at the span from the first to the last of
  // them (a run's gain is the same there), and at a shift only where that span holds more of
  // them than the best gain so far. The run it finds is then followed out to its ends.
  int firstDiffering = 0, lastDiffering = visible - 1;
  while (!differs[firstDiffering]) ++firstDiffering;
  while (!differs[lastDiffering]) --lastDiffering;
  std::array<int, kRows + 1> differingBefore{};  // the rows that differ above row r
  for (int r = 0; r < visible; ++r) differingBefore[r + 1] = differingBefore[r] + differs[r];
  int bestGain = 0, bestShift = 0, bestFirst = 0, bestLast = 0;
  for (int i = 0; i < 2 * (visible - 1) && visible - (i / 2 + 1) > bestGain; ++i) {
    const int shift = i % 2 == 0 ? i / 2 + 1 : -(i / 2 + 1);
    if ((shift > 0 ? strings_.ind : strings_.ri).empty()) continue;
    const int from = std::max(shift < 0 ? -shift : 0, firstDiffering);
    const int to = std::min(shift > 0 ? visible - shift : visible, lastDiffering + 1);
    if (from >= to || differingBefore[to] - differingBefore[from] <= bestGain) continue;
    // The rows that differ and may move by their first cells bound what the shift can gain:
    // counted until they pass the best gain, or the rows left cannot bring them past it.
    int mayGain = 0;
    for (int r = from; r < to && mayGain <= bestGain; ++r) {
      if (mayGain + differingBefore[to] - differingBefore[r] <= bestGain) break;
      mayGain += differs[r] && (nowFirst[r] == drawnFirst[r + shift] || blankFirst[r + shift] < 0);
    }
    if (mayGain <= bestGain) continue;
    int first = from, gain = 0;
    for (int r = from; r <= to; ++r) {
      if (const Move m = r < to ? moves(r, r + shift) : kNo; m != kNo) {
        gain += differs[r] && m != kFilled;
        continue;
      }
      if (gain > bestGain) bestGain = gain, bestShift = shift, bestFirst = first, bestLast = r - 1;
      first = r + 1, gain = 0;
    }
  }
  if (bestGain > 0) {
    const int from = bestShift < 0 ? -bestShift : 0;
    const int to = bestShift > 0 ? visible - bestShift : visible;
    while (bestFirst > from && moves(bestFirst - 1, bestFirst - 1 + bestShift) != kNo) --bestFirst;
    while (bestLast + 1 < to && moves(bestLast + 1, bestLast + 1 + bestShift) != kNo) ++bestLast;
  }
  if (bestGain < kScrollGainRows) return rows;
  // Rows at the foot of the rows moving up that are blank, or blank rows written on, need not
  // move: the region ends at the cursor's row (the area's new line) where it can, else where
  // the region the terminal has ends, else at the last row that moves for a reason of its own.
  const bool colour = depth_ != colour::Depth::kMono;
  if (bestShift > 0) {
    int last = bestLast;
    while (last > bestFirst &&
           (moves(last, last + bestShift) == kFilled ||
            (colour && strings_.eraseInColour && LastGlyph(&frame[last * kCols]) < 0))) {
      --last;
    }
    auto fits = [&](int bottom) {
      return bottom - bestShift >= last && bottom - bestShift <= bestLast;
    };
    if (cursor_.known && fits(cursor_.row)) {
      bestLast = cursor_.row - bestShift;
    } else if (regionTop_ == bestFirst && fits(regionBottom_)) {
      bestLast = regionBottom_ - bestShift;
    } else {
      bestLast = last;
    }
  }
  // The rows that grew or were written on are drawn where they are before they move.
  for (int r = bestFirst; r <= bestLast; ++r) {
    if (moves(r, r + bestShift) == kSame) continue;
    DrawCells(&frame[r * kCols], r + bestShift, out);
  }
  // The region holds the rows that move and the ones they come from.
  const int top = bestShift > 0 ? bestFirst : bestFirst + bestShift;
  const int bottom = bestShift > 0 ? bestLast + bestShift : bestLast;
  const int steps = bestShift > 0 ? bestShift : -bestShift;
  const int firstIn = bestShift > 0 ? bottom - steps + 1 : top;  // the first row brought in
  SetRegion(top, bottom, out);
  // The rows the scroll brings in are blank in the pen's background (or the terminal's own).
  // With the pen in the attribute the frame's new row ends in, they are that row's blanks
  // already; beyond 80 columns they must be black, so there the pen is black.
  uint8_t blank = 0x00;
  if (const Cell end = frame[firstIn * kCols + kCols - 1];
      cols_ == kCols && end.ch == ' ' && !styles_[end.attr].reverse) {
    blank = end.attr;
  }
  if (colour && strings_.eraseInColour) SetPen(blank, out);
  const int edge = bestShift > 0 ? bottom : top;
  // From any column of the edge row: the scroll leaves the cursor where it was.
  if (!cursor_.known || cursor_.row != edge) MoveCursor(edge, 0, out);
  for (int i = 0; i < steps; ++i) out += bestShift > 0 ? strings_.ind : strings_.ri;
  // A terminal that wraps at once would scroll the region at its last cell: the region is not
  // left set there.
  if (strings_.autoMargins && !strings_.lateWrap) SetRegion(0, rows_ - 1, out);
  // The shadow moves with the rows; the rows the scroll brought in are blank in some colour.
  if (bestShift > 0) {
    std::memmove(&shadow_[top * kCols], &shadow_[(top + steps) * kCols],
                 sizeof(Cell) * kCols * (bottom - top + 1 - steps));
    for (int r = top; r <= bottom - steps; ++r) known_[r] = known_[r + steps];
  } else {
    std::memmove(&shadow_[(top + steps) * kCols], &shadow_[top * kCols],
                 sizeof(Cell) * kCols * (bottom - top + 1 - steps));
    for (int r = bottom; r >= top + steps; --r) known_[r] = known_[r - steps];
  }
  for (int r = firstIn; r < firstIn + steps; ++r) {
    known_[r] = colour && strings_.eraseInColour;
    std::fill_n(&shadow_[r * kCols], kCols, Cell{' ', blank});
    if (colour && !strings_.eraseInColour) Blacken(r, kCols, out);
  }
  // The rows that moved to where the frame has them, or were drawn before they moved, show the
  // frame's cells; the rest of the region may not.
  uint32_t region = 0, settled = 0;
  for (int r = top; r <= bottom; ++r) region |= 1u << r;
  for (int r = bestFirst; r <= bestLast; ++r) settled |= 1u << r;
  return (rows | region) & ~settled;
}

}  // namespace tav
