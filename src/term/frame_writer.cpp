// The frame writer: writes the changed cells and keeps the pen between frames; the search for
// the rows that moved and their scroll are in frame_scroll.cpp.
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
    rows = Scroll(frame, visible, rows, out);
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
  // A row that moved whole with a scroll, or did not change, has nothing to write.
  if (!all && RowsEqual(now, drawn)) return;
  // The column of the screen's last cell where writing it would scroll, else past the row.
  const int lastCell =
      row == rows_ - 1 && strings_.autoMargins && !strings_.lateWrap ? cols_ - 1 : kCols;
  for (int c = 0; c < kCols; ++c) {
    if (!all && now[c] == drawn[c]) continue;
    // The common case, the glyphs where the cursor is in the pen's colours: their bytes alone,
    // gathered for the whole run.
    if (cursor_.known && cursor_.row == row && cursor_.col == c && pen_.known) {
      char run[kCols * sizeof(Glyph::bytes)];
      size_t length = 0;
      const int first = c;
      while (c < kCols && c != lastCell && (all || now[c] != drawn[c]) &&
             pen_.attr == now[c].attr) {
        const Glyph& g = glyphs_[now[c].ch];
        if (g.lineDrawing != pen_.lineDrawing) break;
        std::memcpy(run + length, g.bytes, sizeof g.bytes);
        length += g.length;
        ++c;
        if (c >= cols_) break;
      }
      if (c > first) {
        out.append(run, length);
        std::copy(now + first, now + c, drawn + first);
        cursor_.col = c;
        if (c >= cols_) cursor_.known = false;
        --c;
        continue;
      }
    }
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
  if (g.length == 1) {
    out.push_back(g.bytes[0]);
  } else {
    out.append(g.bytes, g.length);
  }
  // After the last column the terminal's cursor waits to wrap: its place is not to be trusted.
  if (++cursor_.col >= cols_) cursor_.known = false;
}

void FrameWriter::ChangePen(uint8_t attr, std::string& out) {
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
