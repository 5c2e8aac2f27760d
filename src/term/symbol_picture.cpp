// The character picture of the pixel screen: braille dots that keep every one-pixel line, the
// colours of the lines, and the screen's text rows as text.
#include <algorithm>
#include <array>
#include <string>

#include "model/cp437.h"
#include "model/pixel_screen.h"
#include "term/pixel_view.h"

namespace tav {
namespace {

// Braille dot bits by (column, row) inside a cell of 2 x 4 dots.
constexpr int kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The terminal's colour number for a CGA colour number (the order of blue and red differs).
int Ansi(int cga) {
  static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[cga & 7] + (cga & 8);
}

std::string Sgr(int fg, int bg) {
  const int f = Ansi(fg), b = Ansi(bg);
  return "\x1b[0;" + std::to_string(f < 8 ? 30 + f : 90 + f - 8) + ";" +
         std::to_string(b < 8 ? 40 + b : 100 + b - 8) + "m";
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::vector<std::vector<SymbolCell>> BuildSymbolPicture(const PixelScreen& p, int rows, int cols) {
  rows = std::max(1, std::min(rows, p.TextRows()));
  cols = std::max(1, std::min(cols, PixelScreen::kTextCols));
  const int dotsX = 2 * cols, dotsY = 4 * rows;
  std::vector<std::vector<SymbolCell>> picture(rows, std::vector<SymbolCell>(cols));

  // Which text row each picture row shows: the one whose middle pixel row falls into it.
  std::vector<int> textRowOf(rows, 0);
  for (int t = 1; t <= p.TextRows(); ++t) {
    if (!p.RowHasText(t)) continue;
    const int middle = (t - 1) * p.CellHeight() + p.CellHeight() / 2;
    const int r = middle * rows / p.Height();
    if (textRowOf[r] == 0) textRowOf[r] = t;
  }
  // The pixels of a text row shown as text stay out of the dots of the rows around it.
  std::vector<bool> shownAsText(p.Height(), false);
  for (int t : textRowOf) {
    if (t == 0) continue;
    for (int y = (t - 1) * p.CellHeight(); y < t * p.CellHeight(); ++y) shownAsText[y] = true;
  }

  for (int r = 0; r < rows; ++r) {
    if (textRowOf[r] != 0) {
      for (int c = 0; c < cols; ++c) {
        const PixelTextCell& t = p.TextAt(textRowOf[r], c + 1);
        const bool twoColours = p.Mode() == 2;
        picture[r][c] = {cp437::Glyph(t.ch), twoColours && (t.attr & 0x0F) ? 15 : t.attr & 0x0F,
                         twoColours && (t.attr >> 4) ? 15 : t.attr >> 4};
      }
      continue;
    }
    for (int c = 0; c < cols; ++c) {
      int bits = 0;
      std::array<int, 16> count{};
      for (int dy = 0; dy < 4; ++dy) {
        const int y0 = (4 * r + dy) * p.Height() / dotsY,
                  y1 = (4 * r + dy + 1) * p.Height() / dotsY;
        for (int dx = 0; dx < 2; ++dx) {
          const int x0 = (2 * c + dx) * p.Width() / dotsX;
          const int x1 = (2 * c + dx + 1) * p.Width() / dotsX;
          for (int y = y0; y < y1; ++y) {
            if (shownAsText[y]) continue;
            for (int x = x0; x < x1; ++x) {
              const int colour = p.At(x, y);
              if (colour == 0) continue;
              bits |= kDotBit[dy][dx];
              ++count[colour];
            }
          }
        }
      }
      int best = 7;
      for (int colour = 1, most = 0; colour < 16; ++colour) {
        if (count[colour] >= most && count[colour] > 0) most = count[colour], best = colour;
      }
      picture[r][c] = {bits ? char32_t(0x2800 + bits) : U' ', best, 0};
    }
  }
  return picture;
}

std::string RenderSymbols(const PixelScreen& p, int termRows, int termCols) {
  const auto picture = BuildSymbolPicture(p, termRows, termCols);
  // Centred where the window is larger than the picture; its text rows move with it.
  const int rows = static_cast<int>(picture.size());
  const int cols = rows > 0 ? static_cast<int>(picture[0].size()) : 0;
  const int top = std::max(0, termRows - rows) / 2 + 1;
  const std::string left = std::to_string(std::max(0, termCols - cols) / 2 + 1);
  std::string out = "\x1b[0;40m\x1b[2J";
  for (int r = 0; r < rows; ++r) {
    out += "\x1b[" + std::to_string(top + r) + ";" + left + "H";
    int fg = -1, bg = -1;
    for (const SymbolCell& cell : picture[r]) {
      if (cell.foreground != fg || cell.background != bg) {
        fg = cell.foreground, bg = cell.background;
        out += Sgr(fg, bg);
      }
      AppendUtf8(out, cell.glyph);
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace tav
