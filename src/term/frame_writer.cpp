// The frame writer: writes the changed cells, scrolls the rows that moved, and keeps the pen
// between frames.
#include "term/frame_writer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <cwchar>

#include "model/cp437.h"
#include "term/glyph_fallback.h"

namespace tav {
namespace {

// A gap of at most this many unchanged cells between two changed ones is written over rather
// than jumped with a cursor movement (which takes six bytes or more).
constexpr int kGapCells = 4;
// A frame that changes fewer rows than this is drawn without looking for scrolled rows.
constexpr int kScrollLookRows = 3;
// A scroll is worth its strings when it saves drawing at least this many rows.
constexpr int kScrollGainRows = 2;

uint64_t RowHash(const Cell* row) {
  // Eight bytes at a time: a row of 80 cells is 20 words.
  static_assert(sizeof(Cell) * TextScreen::kCols % sizeof(uint64_t) == 0);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(Cell) * TextScreen::kCols; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(row) + i, sizeof word);
    h = (h ^ word) * 1099511628211ull;
    h ^= h >> 29;
  }
  return h;
}

}  // namespace

GlyphTable MakeGlyphs(const TerminalStrings& strings) {
  GlyphTable table;
  for (int b = 0; b < 256; ++b) {
    Glyph& g = table[b];
    const auto wc = static_cast<wchar_t>(cp437::Glyph(static_cast<uint8_t>(b)));
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    // The PC glyph itself wherever the terminal's character set has it.
    const size_t n = std::wcrtomb(buf, wc, &state);
    // A failed conversion, (size_t)-1, is larger than the glyph's room.
    if (n <= sizeof g.bytes && wcwidth(wc) == 1) {
      std::memcpy(g.bytes, buf, n);
      g.length = static_cast<uint8_t>(n);
      continue;
    }
    if (const char letter = AcsLetter(static_cast<uint8_t>(b)); letter != 0) {
      if (const char ch = strings.lineDrawing[static_cast<unsigned char>(letter)]; ch != 0) {
        g.bytes[0] = ch;
        g.lineDrawing = true;
        continue;
      }
    }
    g.bytes[0] = AsciiFallback(static_cast<uint8_t>(b));
  }
  return table;
}

FrameWriter::FrameWriter(const TerminalStrings& strings, colour::Depth depth,
                         const GlyphTable& glyphs)
    : strings_(strings), depth_(depth), glyphs_(glyphs) {
  for (const Glyph& g : glyphs) usesLineDrawing_ = usesLineDrawing_ || g.lineDrawing;
  for (int attr = 0; attr < 256; ++attr) {
    const colour::Style st = colour::StyleFor(static_cast<uint8_t>(attr), depth);
    Style& s = styles_[attr];
    s.bold = st.bold;
    s.reverse = st.reverse;
    if (depth != colour::Depth::kMono) {
      const colour::PairColours c = colour::ColoursOfPair(st.pair, depth);
      s.foreground = c.foreground, s.background = c.background;
    }
  }
}

void FrameWriter::Resize(int rows, int cols) {
  rows_ = rows, cols_ = cols;
  cleared_ = false;
  Unsettle();
}

void FrameWriter::Unsettle() {
  pen_.known = false;
  cursor_.known = false;
  ForgetRegion();
}

void FrameWriter::Draw(const Frame& frame, int visible, uint32_t rows, std::string& out) {
  visible_ = visible;
  if (!cleared_) {
    ClearScreen(visible, out);
    rows = kAllRows;
  } else {
    rows |= Scroll(frame, visible, rows, out);
  }
  for (int r = 0; r < visible; ++r) {
    if ((rows >> r & 1) != 0 || !known_[r]) DrawRow(frame, r, out);
  }
}

void FrameWriter::ClearScreen(int visible, std::string& out) {
  out += strings_.sgr0;
  out += strings_.enacs;
  pen_ = Pen{true, -1, Style{}, false};
  // The screen is cleared in black where the terminal clears in the current colours; where it
  // does not, the part beyond the 80 x 25 cells is written black.
  const bool colour = depth_ != colour::Depth::kMono;
  if (colour) SetPen(0x00, out);
  out += strings_.clear;
  cursor_.known = false;
  cleared_ = true;
  known_.fill(false);
  if (!colour || strings_.eraseInColour) return;
  for (int r = 0; r < rows_; ++r) Blacken(r, r < visible ? kCols : 0, out);
}

bool FrameWriter::RowsEqual(const Cell* a, const Cell* b) const {
  return std::memcmp(a, b, sizeof(Cell) * kCols) == 0;
}

namespace {

// Returns the last column of the row before its blank end (blanks in the attribute of its last
// cell), or -1 for a row that is blank all through.
int LastGlyph(const Cell* row) {
  int c = TextScreen::kCols - 1;
  while (c >= 0 && row[c].ch == ' ' && row[c].attr == row[TextScreen::kCols - 1].attr) --c;
  return c;
}

}  // namespace

uint32_t FrameWriter::Scroll(const Frame& frame, int visible, uint32_t rows, std::string& out) {
  if (strings_.csr.empty()) return 0;
  std::array<uint64_t, kRows> now{}, drawn{};
  std::array<int, kRows> lastGlyph{};
  std::array<bool, kRows> differs{};
  int changed = 0;
  for (int r = 0; r < visible; ++r) {
    now[r] = RowHash(&frame[r * kCols]);
    drawn[r] = RowHash(&shadow_[r * kCols]);
    lastGlyph[r] = LastGlyph(&shadow_[r * kCols]);
    differs[r] =
        !known_[r] || ((rows >> r & 1) != 0 && !RowsEqual(&frame[r * kCols], &shadow_[r * kCols]));
    changed += differs[r];
  }
  if (changed < kScrollLookRows) return 0;
  // How the scroll can bring row `from` of the terminal to row `to`: kNo; kSame, the same row;
  // kGrown, the row that was being written grown at its end (what was blank after its glyphs
  // now written: drawn before the scroll, where the cursor is, so that a new line does not write
  // the line it ends again); kFilled, a blank row written on, which saves nothing by itself.
  enum Move { kNo, kSame, kGrown, kFilled };
  auto moves = [&](int to, int from) {
    if (!known_[from]) return kNo;
    if (now[to] == drawn[from] && RowsEqual(&frame[to * kCols], &shadow_[from * kCols])) {
      return kSame;
    }
    const int last = lastGlyph[from];
    if (last < 0) return kFilled;
    return frame[to * kCols] == shadow_[from * kCols] &&
                   std::memcmp(&frame[to * kCols], &shadow_[from * kCols],
                               sizeof(Cell) * (last + 1)) == 0
               ? kGrown
               : kNo;
  };
  // The shift (row r now shows what row r + shift showed) and the run of rows it serves that
  // saves the most rows to draw.
  // The small shifts first: a shift of k rows saves at most the visible rows less k, so the
  // search ends where no larger shift can do better.
  int bestGain = 0, bestShift = 0, bestFirst = 0, bestLast = 0;
  for (int i = 0; i < 2 * (visible - 1) && visible - (i / 2 + 1) > bestGain; ++i) {
    const int shift = i % 2 == 0 ? i / 2 + 1 : -(i / 2 + 1);
    if ((shift > 0 ? strings_.ind : strings_.ri).empty()) continue;
    const int from = shift < 0 ? -shift : 0, to = shift > 0 ? visible - shift : visible;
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
  if (bestGain < kScrollGainRows) return 0;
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
  uint32_t region = 0;
  for (int r = top; r <= bottom; ++r) region |= 1u << r;
  return region;
}

void FrameWriter::SetRegion(int top, int bottom, std::string& out) {
  const bool whole = top == 0 && bottom == rows_ - 1;
  if (whole ? regionTop_ == kWholeScreen : regionTop_ == top && regionBottom_ == bottom) return;
  strings_.ScrollRegion(top, bottom, out);
  regionTop_ = whole ? kWholeScreen : top;
  regionBottom_ = bottom;
  cursor_.known = false;  // the region's string may move the cursor
}

void FrameWriter::ReleaseRegion(std::string& out) {
  if (regionTop_ != kWholeScreen && !strings_.csr.empty()) SetRegion(0, rows_ - 1, out);
}

void FrameWriter::MoveCursor(int row, int col, std::string& out) {
  if (col == 0 && cursor_.known && cursor_.row == row && !strings_.cr.empty()) {
    out += strings_.cr;
  } else {
    strings_.MoveTo(row, col, out);
  }
  cursor_ = {true, row, col};
}

void FrameWriter::DrawRow(const Frame& frame, int row, std::string& out) {
  DrawCells(&frame[row * kCols], row, out);
}

void FrameWriter::DrawCells(const Cell* now, int row, std::string& out) {
  Cell* drawn = &shadow_[row * kCols];
  const bool all = !known_[row];
  for (int c = 0; c < kCols; ++c) {
    if (!all && now[c] == drawn[c]) continue;
    // A short run of unchanged cells in the pen's attributes is cheaper written than jumped.
    if (cursor_.known && cursor_.row == row && cursor_.col < c && c - cursor_.col <= kGapCells) {
      bool cheap = true;
      for (int g = cursor_.col; g < c && cheap; ++g) {
        cheap = pen_.known && now[g].attr == pen_.attr &&
                glyphs_[now[g].ch].lineDrawing == pen_.lineDrawing;
      }
      if (cheap) {
        for (int g = cursor_.col; g < c; ++g) PutCell(row, g, now[g], out);
      }
    }
    PutCell(row, c, now[c], out);
    drawn[c] = now[c];
  }
  known_[row] = true;
}

void FrameWriter::Blacken(int row, int fromCol, std::string& out) {
  for (int c = fromCol; c < cols_; ++c) PutCell(row, c, Cell{' ', 0x00}, out);
}

void FrameWriter::PutCell(int row, int col, Cell cell, std::string& out) {
  if (row == rows_ - 1 && col == cols_ - 1 && strings_.autoMargins && !strings_.lateWrap) {
    PutLastCell(row, col, cell, out);
    return;
  }
  WriteGlyph(row, col, cell, out);
}

void FrameWriter::PutLastCell(int row, int col, Cell cell, std::string& out) {
  // Written there, the cell would scroll the screen. It is written one column to the left, and
  // the cell that belongs there inserted in front of it (insert mode, else an inserted blank
  // written over); without either it cannot be drawn.
  const bool insertMode = !strings_.smir.empty() && !strings_.rmir.empty();
  if (col < 1 || (!insertMode && strings_.insertOne.empty())) return;
  WriteGlyph(row, col - 1, cell, out);
  const Cell before =
      row < visible_ && col - 1 < kCols ? shadow_[row * kCols + col - 1] : Cell{' ', 0x00};
  strings_.MoveTo(row, col - 1, out);
  cursor_ = {true, row, col - 1};
  if (insertMode) {
    out += strings_.smir;
    WriteGlyph(row, col - 1, before, out);
    out += strings_.rmir;
  } else {
    out += strings_.insertOne;
    WriteGlyph(row, col - 1, before, out);
  }
  cursor_.known = false;
}

void FrameWriter::WriteGlyph(int row, int col, Cell cell, std::string& out) {
  if (!cursor_.known || cursor_.row != row || cursor_.col != col) MoveCursor(row, col, out);
  SetPen(cell.attr, out);
  const Glyph& g = glyphs_[cell.ch];
  if (g.lineDrawing != pen_.lineDrawing) {
    out += g.lineDrawing ? strings_.smacs : strings_.rmacs;
    pen_.lineDrawing = g.lineDrawing;
  }
  out.append(g.bytes, g.length);
  // After the last column the terminal's cursor waits to wrap: its place is not to be trusted.
  if (++cursor_.col >= cols_) cursor_.known = false;
}

void FrameWriter::SetPen(uint8_t attr, std::string& out) {
  if (pen_.known && pen_.attr == attr) return;
  const Style& want = styles_[attr];
  Style& have = pen_.style;
  if (!pen_.known || (have.bold && !want.bold) || (have.reverse && !want.reverse)) {
    out += strings_.sgr0;
    bool lineDrawing = pen_.known && !strings_.resetLeavesLineDrawing && pen_.lineDrawing;
    // Whatever something else left on, the line-drawing set is left as well.
    if (!pen_.known && usesLineDrawing_ && !strings_.resetLeavesLineDrawing) {
      out += strings_.rmacs;
      lineDrawing = false;
    }
    pen_ = Pen{true, -1, Style{}, lineDrawing};
  }
  if (want.bold && !have.bold) out += strings_.bold;
  if (want.reverse && !have.reverse) out += strings_.rev;
  if (want.foreground >= 0 && want.foreground != have.foreground) {
    out += strings_.foreground[want.foreground];
  }
  if (want.background >= 0 && want.background != have.background) {
    out += strings_.background[want.background];
  }
  have = want;
  pen_.attr = attr;
}

void FrameWriter::PlaceCursor(int row, int col, std::string& out) {
  if (cursor_.known && cursor_.row == row && cursor_.col == col) return;
  // A few cells ahead on the row (the blank a board's text steps over): written again as they
  // stand, cheaper than the cursor's movement.
  if (cursor_.known && cursor_.row == row && known_[row] && cursor_.col < col &&
      col - cursor_.col <= kGapCells && pen_.known) {
    bool cheap = true;
    for (int c = cursor_.col; c < col && cheap; ++c) {
      const Cell drawn = shadow_[row * kCols + c];
      cheap = drawn.attr == pen_.attr && glyphs_[drawn.ch].lineDrawing == pen_.lineDrawing;
    }
    for (int c = cursor_.col; c < col && cheap; ++c) PutCell(row, c, shadow_[row * kCols + c], out);
    if (cursor_.known && cursor_.row == row && cursor_.col == col) return;
  }
  MoveCursor(row, col, out);
}

}  // namespace tav
