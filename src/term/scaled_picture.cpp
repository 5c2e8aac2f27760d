// Fits the pixel screen to the terminal: enlarges it by the nearest pixel, reduces it by ranked
// colours, and draws the text layer again in a smaller face.
#include "term/scaled_picture.h"

#include <algorithm>
#include <cstdint>

#include "model/bitmap_font.h"
#include "model/pixel_screen.h"

namespace tav {
namespace {

// Spans lays one axis of `out` output pixels over `in` screen pixels: it holds the first screen
// pixel of each output pixel and one past its last. Enlarged, an output pixel shows the screen
// pixel under its centre; reduced, each screen pixel counts for the one output pixel under its
// centre, so that the spans cover the screen without gaps or overlap.
struct Spans {
  std::vector<int> from, to;
  Spans(int out, int in) : from(static_cast<size_t>(out)), to(static_cast<size_t>(out)) {
    const int64_t o2 = 2 * static_cast<int64_t>(out);
    for (int o = 0; o < out; ++o) {
      if (out >= in) {
        from[o] = static_cast<int>((2 * static_cast<int64_t>(o) + 1) * in / o2);
        to[o] = from[o] + 1;
      } else {
        // The first screen pixel s with (2s + 1) * out >= 2 * o * in.
        const int64_t need = 2 * static_cast<int64_t>(o) * in - out;
        from[o] = need <= 0 ? 0 : static_cast<int>((need + o2 - 1) / o2);
      }
    }
    if (out < in)
      for (int o = 0; o < out; ++o) to[o] = o + 1 < out ? from[o + 1] : in;
  }
};

// CellSpans places each output pixel of an axis among the text cells of `cell` screen pixels:
// it holds the cell, the pixel's place inside the cell's output span, and that span's length.
struct CellSpans {
  std::vector<int> cell, offset, length;
  CellSpans(const Spans& spans, int cellSize) {
    const size_t n = spans.from.size();
    cell.resize(n), offset.resize(n), length.resize(n);
    for (size_t o = 0; o < n; ++o) {
      cell[o] = spans.from[o] / cellSize;
      offset[o] = o > 0 && cell[o] == cell[o - 1] ? offset[o - 1] + 1 : 0;
    }
    for (size_t o = n; o-- > 0;)
      length[o] = o + 1 < n && cell[o + 1] == cell[o] ? length[o + 1] : offset[o] + 1;
  }
};

// Returns whether a glyph has ink anywhere in rows [y0, y1) and columns [x0, x1) of its cell.
bool Ink(const uint8_t* rows, int y0, int y1, int x0, int x1) {
  if (rows == nullptr) return false;
  uint8_t mask = 0;
  for (int x = x0; x < x1; ++x) mask |= static_cast<uint8_t>(0x80 >> x);
  for (int y = y0; y < y1; ++y)
    if (rows[y] & mask) return true;
  return false;
}

}  // namespace

PictureSize FitPicture(int width, int height, int availableWidth, int availableHeight) {
  availableWidth = std::max(1, availableWidth);
  availableHeight = std::max(1, availableHeight);
  const int64_t byWidth = static_cast<int64_t>(availableWidth) * height;
  const int64_t byHeight = static_cast<int64_t>(availableHeight) * width;
  if (byWidth <= byHeight) return {availableWidth, std::max(1, static_cast<int>(byWidth / width))};
  return {std::max(1, static_cast<int>(byHeight / height)), availableHeight};
}

PicturePlace CentrePicture(PictureSize size, int availableWidth, int availableHeight, int cellWidth,
                           int cellHeight) {
  cellWidth = std::max(1, cellWidth);
  cellHeight = std::max(1, cellHeight);
  const int x = std::max(0, availableWidth - size.width) / 2;
  const int y = std::max(0, availableHeight - size.height) / 2;
  return {y / cellHeight, x / cellWidth, x % cellWidth, y % cellHeight};
}

std::vector<uint8_t> PadPicture(const std::vector<uint8_t>& picture, PictureSize size, int padX,
                                int padY) {
  if (padX == 0 && padY == 0) return picture;
  const int w = size.width + padX;
  std::vector<uint8_t> out(static_cast<size_t>(w) * (size.height + padY), 0);
  for (int y = 0; y < size.height; ++y) {
    std::copy_n(picture.begin() + static_cast<ptrdiff_t>(y) * size.width, size.width,
                out.begin() + static_cast<ptrdiff_t>(y + padY) * w + padX);
  }
  return out;
}

int ColourRank(int colour) {
  switch (colour) {
    case 14:
      return 4;
    case 15:
      return 3;
    case 7:
      return 2;
    case 0:
      return 0;
    default:
      return 1;
  }
}

std::vector<uint8_t> ScalePicture(const PixelScreen& p, PictureSize size) {
  const int w = std::max(1, size.width), h = std::max(1, size.height);
  const Spans xs(w, p.Width()), ys(h, p.Height());
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  if (w >= p.Width() && h >= p.Height()) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[static_cast<size_t>(y) * w + x] = p.At(xs.from[x], ys.from[y]);
    return out;
  }

  // Reduces the picture. The text layer's own pixels stand aside (-1), so that a line drawn over
  // the text still wins while the text itself is drawn again in a face that fits.
  std::vector<int8_t> drawn(static_cast<size_t>(p.Width()) * p.Height());
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      const int pixel = p.At(x, y);
      drawn[static_cast<size_t>(y) * p.Width() + x] =
          static_cast<int8_t>(p.TextPixel(x, y) == pixel ? -1 : pixel);
    }
  }
  const CellSpans cols(xs, PixelScreen::kCellWidth), rows(ys, p.CellHeight());
  // Picks the face whose rows fit into the smaller text row; below 8 rows it reduces the 8-row
  // face.
  const int rowHeight = p.CellHeight() * h / p.Height();
  const int face = rowHeight >= 16 ? 16 : rowHeight >= 14 ? 14 : 8;
  const BitmapFont* font = p.Font();

  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int best = -1;
      bool text = false;
      for (int sy = ys.from[y]; sy < ys.to[y]; ++sy) {
        for (int sx = xs.from[x]; sx < xs.to[x]; ++sx) {
          // Signed on purpose: -1 marks the text layer's pixels, colours are 0-15.
          // NOLINTNEXTLINE(bugprone-signed-char-misuse)
          const int c = drawn[static_cast<size_t>(sy) * p.Width() + sx];
          if (c < 0)
            text = true;
          else if (best < 0 || ColourRank(c) > ColourRank(best))
            best = c;
        }
      }
      const int row = rows.cell[y] + 1, col = cols.cell[x] + 1;
      const bool inText = text && row <= p.TextRows() && p.TextAt(row, col).written;
      if (!inText || (best >= 0 && ColourRank(best) > 0)) {
        out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::max(best, 0));
        continue;
      }
      const PixelTextCell& cell = p.TextAt(row, col);
      const uint8_t* glyph = font ? font->SmallGlyph(face, cell.ch) : nullptr;
      // A taller span repeats glyph rows and a shorter one merges them; the eight glyph columns
      // merge into the cell's narrower span.
      const int ly = rows.offset[y], lh = rows.length[y];
      const int gy0 = ly * face / lh, gy1 = std::max(gy0 + 1, (ly + 1) * face / lh);
      const int lx = cols.offset[x], lw = cols.length[x];
      const int gx0 = lx * 8 / lw, gx1 = std::max(gx0 + 1, (lx + 1) * 8 / lw);
      const bool ink = Ink(glyph, gy0, lh >= face ? gy0 + 1 : gy1, gx0, gx1);
      out[static_cast<size_t>(y) * w + x] = p.Mapped(ink ? cell.attr & 0x0F : cell.attr >> 4);
    }
  }
  return out;
}

}  // namespace tav
