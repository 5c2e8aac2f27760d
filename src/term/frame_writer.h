// The bytes that bring the terminal from what it shows to the next frame: only the cells that
// changed, rows that moved scrolled on the terminal (a scroll region), the attributes and the
// cursor's place remembered between frames so that an echo is the character alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/text_screen.h"
#include "term/colour_map.h"
#include "term/terminal_strings.h"

namespace tav {

// How a code page 437 byte is written: its bytes in the terminal's character set, and whether
// they are a letter of the line-drawing set.
struct Glyph {
  char bytes[4] = {' '};
  uint8_t length = 1;
  bool lineDrawing = false;
};
using GlyphTable = std::array<Glyph, 256>;
// The glyphs for the current locale's character set and the terminal's line-drawing set: the
// PC glyph where the character set has it, else a line-drawing stand-in, else ASCII.
GlyphTable MakeGlyphs(const TerminalStrings& strings);

class FrameWriter {
 public:
  static constexpr int kRows = TextScreen::kRows, kCols = TextScreen::kCols;
  using Frame = std::array<Cell, kRows * kCols>;
  static constexpr uint32_t kAllRows = (1u << kRows) - 1;

  FrameWriter(const TerminalStrings& strings, colour::Depth depth, const GlyphTable& glyphs);

  // The terminal's size; what it shows is unknown from now on.
  void Resize(int rows, int cols);
  // What the terminal shows is no longer known: the next Draw clears it and draws every cell.
  void Forget() {
    cleared_ = false;
    ForgetRegion();
  }
  // Something else wrote to the terminal: its attributes and cursor are not known.
  void Unsettle();

  // Appends what makes the terminal's rows 0..visible-1 show the frame's. Only the rows named in
  // `rows` (bit r for row r, counted from 0) can have changed since the last Draw.
  void Draw(const Frame& frame, int visible, uint32_t rows, std::string& out);
  // Appends the cursor's movement to row, col (counted from 0), unless it is there already.
  void PlaceCursor(int row, int col, std::string& out);
  // The scroll region a scroll leaves set between frames, so that the next new line is the
  // scroll alone: appends what sets the whole screen again, for whatever writes next that is
  // not a frame (and for giving the terminal back).
  void ReleaseRegion(std::string& out);

 private:
  struct Style {
    bool bold = false, reverse = false;
    int foreground = -1, background = -1;
  };
  void ClearScreen(int visible, std::string& out);
  // Scrolls a part of the screen where that saves drawing rows; returns the rows it moved.
  uint32_t Scroll(const Frame& frame, int visible, uint32_t rows, std::string& out);
  // Appends the scroll region top..bottom where the terminal is not known to have it.
  void SetRegion(int top, int bottom, std::string& out);
  // The region the terminal has is not known (it may still be the one last set).
  void ForgetRegion() {
    if (regionTop_ != kWholeScreen) regionTop_ = kUnknownRegion;
  }
  // Appends the cursor's movement to row, col: a carriage return where that is the way.
  void MoveCursor(int row, int col, std::string& out);
  void DrawRow(const Frame& frame, int row, std::string& out);
  // Makes terminal row `row` show the 80 cells at `now`.
  void DrawCells(const Cell* now, int row, std::string& out);
  void PutCell(int row, int col, Cell cell, std::string& out);
  // The glyph at row, col in the cell's pen, the cursor moved there first where it is not.
  void WriteGlyph(int row, int col, Cell cell, std::string& out);
  // The screen's last cell on a terminal that wraps (and scrolls) as soon as it is written.
  void PutLastCell(int row, int col, Cell cell, std::string& out);
  // Writes the row black from `fromCol` to the terminal's last column (beyond the frame's cells,
  // where the terminal clears in its own colours).
  void Blacken(int row, int fromCol, std::string& out);
  void SetPen(uint8_t attr, std::string& out) {
    if (!pen_.known || pen_.attr != attr) ChangePen(attr, out);
  }
  void ChangePen(uint8_t attr, std::string& out);
  bool RowsEqual(const Cell* a, const Cell* b) const;

  const TerminalStrings& strings_;
  const colour::Depth depth_;
  const GlyphTable glyphs_;
  bool usesLineDrawing_ = false;
  std::array<Style, 256> styles_{};
  int rows_ = 24, cols_ = 80;
  int visible_ = kRows;  // the terminal's rows the frame's cells take
  bool cleared_ = false;
  Frame shadow_{};
  std::array<bool, kRows> known_{};
  struct Pen {
    bool known = false;
    int attr = -1;
    Style style;
    bool lineDrawing = false;
  } pen_;
  // The terminal's scroll region: its top row, or the whole screen (as found, or set again),
  // or not known; and its bottom row.
  static constexpr int kWholeScreen = -1, kUnknownRegion = -2;
  int regionTop_ = kWholeScreen, regionBottom_ = 0;
  struct Cursor {
    bool known = false;
    int row = 0, col = 0;
  } cursor_;
};

}  // namespace tav
