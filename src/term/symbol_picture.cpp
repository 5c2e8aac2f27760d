// The character picture of the pixel screen: braille dots that keep every one-pixel line, the
// colours of the lines, and the screen's text rows as text.
#include <algorithm>
#include <array>
#include <climits>
#include <cwchar>
#include <string>

#include "model/cp437.h"
#include "model/pixel_screen.h"
#include "term/pixel_view.h"

namespace tav {
namespace {

// Braille dot bits by (column, row) inside a cell of 2 x 4 dots.
constexpr int kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// A cell of dots where the character set has no braille: the terminal's line-drawing letter
// that looks most like it (a scan line for one row of dots, a vertical line for one column, the
// block for all of them, else the checkerboard), each with the letters to try after it, and the
// ASCII stand-in where the terminal has none of them.
struct DotStandIn {
  const char* letters;
  char ascii;
};

DotStandIn StandInFor(int bits) {
  if (bits == 0xFF) return {"0a", '#'};
  int rowsLit = 0, row = 0;
  bool left = false, right = false;
  for (int r = 0; r < 4; ++r) {
    if ((bits & (kDotBit[r][0] | kDotBit[r][1])) != 0) ++rowsLit, row = r;
    left = left || (bits & kDotBit[r][0]) != 0;
    right = right || (bits & kDotBit[r][1]) != 0;
  }
  if (rowsLit == 1) {
    static constexpr DotStandIn kScanLines[4] = {
        {"oq", '\''}, {"pq", '-'}, {"rq", '-'}, {"sq", '_'}};
    return kScanLines[row];
  }
  if (!(left && right)) return {"x", '|'};
  return {"a", '#'};
}

// Writes the picture's cells with the terminal's own strings and colours, in the locale's
// characters.
class SymbolWriter {
 public:
  SymbolWriter(const TextRules& rules, std::string& out)
      : s_(*rules.strings), rules_(rules), out_(out) {
    const auto probe = static_cast<wchar_t>(0x28FF);
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    braille_ = std::wcrtomb(buf, probe, &state) != static_cast<size_t>(-1) && wcwidth(probe) == 1;
  }

  // Sets the pen for colours 0-15 on 0-15 as the text screen draws them, and keeps the
  // line-drawing set as it was, unless the reset left it.
  void Pen(int foreground, int background) {
    const colour::Style st = colour::StyleFor(
        static_cast<uint8_t>((background & 15) << 4 | (foreground & 15)), rules_.depth);
    out_ += s_.sgr0;
    if (s_.resetLeavesLineDrawing) lineDrawing_ = false;
    if (st.bold) out_ += s_.bold;
    if (st.reverse) out_ += s_.rev;
    if (rules_.depth != colour::Depth::kMono) {
      const colour::PairColours c = colour::ColoursOfPair(st.pair, rules_.depth);
      out_ += s_.foreground[c.foreground] + s_.background[c.background];
    }
  }

  void Put(char32_t glyph) {
    if (glyph >= 0x2801 && glyph <= 0x28FF) {
      PutDots(static_cast<int>(glyph - 0x2800));
      return;
    }
    const int b = cp437::ByteFor(glyph);
    const Glyph& g = (*rules_.glyphs)[b < 0 ? '?' : b];
    LineDrawing(g.lineDrawing);
    out_.append(g.bytes, g.length);
  }

  // Leaves the line-drawing set, for the text that follows the picture.
  void End() { LineDrawing(false); }

 private:
  void PutDots(int bits) {
    if (braille_) {
      char buf[MB_LEN_MAX];
      std::mbstate_t state{};
      const size_t n = std::wcrtomb(buf, static_cast<wchar_t>(0x2800 + bits), &state);
      LineDrawing(false);
      out_.append(buf, n);
      return;
    }
    const DotStandIn standIn = StandInFor(bits);
    for (const char* letter = standIn.letters; *letter != '\0'; ++letter) {
      if (const char ch = s_.lineDrawing[static_cast<unsigned char>(*letter)]; ch != 0) {
        LineDrawing(true);
        out_ += ch;
        return;
      }
    }
    LineDrawing(false);
    out_ += standIn.ascii;
  }

  void LineDrawing(bool on) {
    if (on == lineDrawing_) return;
    out_ += on ? s_.smacs : s_.rmacs;
    lineDrawing_ = on;
  }

  const TerminalStrings& s_;
  const TextRules& rules_;
  std::string& out_;
  bool braille_ = false;
  bool lineDrawing_ = false;  // the caller's first pen has just ended it (sgr0 + rmacs)
};

}  // namespace

std::vector<std::vector<SymbolCell>> BuildSymbolPicture(const PixelScreen& p, int rows, int cols) {
  rows = std::max(1, std::min(rows, p.TextRows()));
  cols = std::max(1, std::min(cols, PixelScreen::kTextCols));
  const int dotsX = 2 * cols, dotsY = 4 * rows;
  std::vector<std::vector<SymbolCell>> picture(rows, std::vector<SymbolCell>(cols));

  // Finds the text row each picture row shows: the one whose middle pixel row falls into it.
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

std::string RenderSymbols(const PixelScreen& p, int termRows, int termCols,
                          const TextRules& rules) {
  const TerminalStrings& s = *rules.strings;
  const auto picture = BuildSymbolPicture(p, termRows, termCols);
  // Centres the picture where the window is larger than it; its text rows move with it.
  const int rows = static_cast<int>(picture.size());
  const int cols = rows > 0 ? static_cast<int>(picture[0].size()) : 0;
  const int top = std::max(0, termRows - rows) / 2;
  const int left = std::max(0, termCols - cols) / 2;
  std::string out = s.sgr0 + s.rmacs;
  SymbolWriter writer(rules, out);
  // Clears the window black, and writes it black where the terminal clears in its own colours.
  writer.Pen(7, 0);
  out += s.clear;
  if (rules.depth != colour::Depth::kMono && !s.eraseInColour) {
    for (int r = 0; r < termRows; ++r) {
      s.MoveTo(r, 0, out);
      // The last cell of a terminal that wraps at once would scroll it.
      const bool last = r == termRows - 1 && s.autoMargins && !s.lateWrap;
      out.append(static_cast<size_t>(termCols - (last ? 1 : 0)), ' ');
    }
  }
  for (int r = 0; r < rows; ++r) {
    s.MoveTo(top + r, left, out);
    int fg = -1, bg = -1;
    for (const SymbolCell& cell : picture[r]) {
      if (cell.foreground != fg || cell.background != bg) {
        fg = cell.foreground, bg = cell.background;
        writer.Pen(fg, bg);
      }
      writer.Put(cell.glyph);
    }
  }
  writer.End();
  out += s.sgr0;
  return out;
}

}  // namespace tav
