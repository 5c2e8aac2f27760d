// FrameWriter writes the bytes that bring the terminal from what it shows to the next frame. It
// draws only the cells that changed, scrolls the rows that moved on the terminal itself (in a
// scroll region), and remembers the attributes and the cursor's place between frames, so that an
// echo costs the character alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/text_screen.h"
#include "term/colour_map.h"
#include "term/terminal_strings.h"

namespace tav {

// Says how the writer writes a code page 437 byte: its bytes in the terminal's character set,
// and whether they are a letter of the line-drawing set.
struct Glyph {
  char bytes[4] = {' '};
  uint8_t length = 1;
  bool lineDrawing = false;
};
using GlyphTable = std::array<Glyph, 256>;
// Makes the glyph of every byte for the current locale's character set and the terminal's
// line-drawing set: the PC glyph where the character set has it, else a line-drawing stand-in,
// else ASCII.
GlyphTable MakeGlyphs(const TerminalStrings& strings);

class FrameWriter {
 public:
  static constexpr int kRows = TextScreen::kRows, kCols = TextScreen::kCols;
  using Frame = std::array<Cell, kRows * kCols>;
  static constexpr uint32_t kAllRows = (1u << kRows) - 1;

  FrameWriter(const TerminalStrings& strings, colour::Depth depth, const GlyphTable& glyphs);

  // Sets the terminal's size and forgets what the terminal shows.
  void Resize(int rows, int cols);
  // Forgets what the terminal shows: the next Draw clears the screen and draws every cell.
  void Forget() {
    cleared_ = false;
    ForgetRegion();
  }
  // Forgets the terminal's attributes and cursor place, after something else wrote to it.
  void Unsettle();

  // Appends what makes the terminal's rows 0..visible-1 show the frame's rows. The caller names
  // in `rows` (bit r for row r, counted from 0) every row that may have changed since the last
  // Draw; Draw compares no other row.
  void Draw(const Frame& frame, int visible, uint32_t rows, std::string& out);
  // Appends what moves the cursor to row, col (counted from 0), unless it is there already.
  void PlaceCursor(int row, int col, std::string& out);
  // Appends what sets the scroll region back to the whole screen. A scroll leaves its region set
  // between frames, so that the next new line costs the scroll alone; call this before writing
  // anything that is not a frame, and before giving the terminal back.
  void ReleaseRegion(std::string& out);

 private:
  struct Style {
    bool bold = false, reverse = false;
    int foreground = -1, background = -1;
  };
  void ClearScreen(int visible, std::string& out);
  // Scrolls a part of the screen where that saves drawing rows; returns the rows of `rows` and
  // of the scroll region that may still differ from the frame.
  uint32_t Scroll(const Frame& frame, int visible, uint32_t rows, std::string& out);
  // Appends the scroll region top..bottom where the terminal is not known to have it.
  void SetRegion(int top, int bottom, std::string& out);
  // Forgets which scroll region the terminal has (it may still have the one last set).
  void ForgetRegion() {
    if (regionTop_ != kWholeScreen) regionTop_ = kUnknownRegion;
  }
  // Appends what moves the cursor to row, col, with a carriage return where that gets there.
  void MoveCursor(int row, int col, std::string& out);
  void DrawRow(const Frame& frame, int row, std::string& out);
  // Makes terminal row `row` show the 80 cells at `now`.
  void DrawCells(const Cell* now, int row, std::string& out);
  void PutCell(int row, int col, Cell cell, std::string& out);
  // Writes the cell's glyph at row, col in the cell's pen, and moves the cursor there first when
  // it stands elsewhere.
  void WriteGlyph(int row, int col, Cell cell, std::string& out);
  // Writes the screen's last cell on a terminal that wraps (and scrolls) as soon as that cell is
  // written.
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
