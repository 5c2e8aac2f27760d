// The model of the graphics screen of the graph view: modes 12, 9 and 2, a pixel per colour
// number, lines and rectangles clipped to the screen, and text at a text cursor drawn with the
// code page 437 bitmap font of the mode's cell height. It never touches a terminal; a presenter
// shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/bitmap_font.h"
#include "model/text_cursor.h"

namespace tav {

// One character of the text layer, kept so that a character picture can show it as real text.
struct PixelTextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground
  bool written = false;
};

class PixelScreen {
 public:
  static constexpr int kTextCols = 80;
  static constexpr int kCellWidth = 8;

  // The font comes from `fonts` at the first text drawn; without a loader there is none.
  explicit PixelScreen(FontLoader fonts = {});
  ~PixelScreen();

  // Modes 12 (640 x 480, 30 text rows of 16 pixels), 9 (640 x 350, 25 rows of 14) and
  // 2 (640 x 200, 25 rows of 8, black and white). Clears the screen to colour 0, sets colour
  // 7 on 0 and homes the text cursor. Any other number is taken as 12.
  void SetMode(int mode);
  int Mode() const { return mode_; }
  int Width() const { return 640; }
  int Height() const { return height_; }
  int TextRows() const { return textRows_; }
  int CellHeight() const { return cellHeight_; }

  // The colour number at a pixel; 0 outside the screen. In mode 2 every colour but 0 is 15.
  uint8_t At(int x, int y) const;
  void SetPixel(int x, int y, int colour);
  // A line with both end points drawn; the parts outside the screen are left out.
  void Line(int x0, int y0, int x1, int y1, int colour);
  // The outline of the rectangle with these corners.
  void Rectangle(int x0, int y0, int x1, int y1, int colour);

  // The text layer, under the rules of the text screen (wrap after column 80, a text that does not
  // fit into the rest of the row starts on a new row, scroll at the bottom row left pending after
  // its last column); the window is the whole screen. Each glyph cell is drawn in the foreground
  // on the background.
  void SetColour(int foreground, int background);
  uint8_t Attribute() const { return attr_; }
  void Print(std::string_view bytes);
  void PutByte(uint8_t b);
  void NewLine();
  // Clears the whole screen to the current background and homes the cursor.
  void Clear();
  void Locate(int row, int col);
  int Row() const { return cursor_.row; }
  int Col() const { return cursor_.col; }
  const PixelTextCell& TextAt(int row, int col) const;
  // Whether anything was printed on the text row since the last clear.
  bool RowHasText(int row) const;
  // A text row as UTF-8 (trailing blanks kept), for tests.
  std::string RowText(int row) const;

  // Whether the bitmap font could be loaded (loading it on first use), and why not.
  bool HasFont();
  const std::string& FontError() const { return fontError_; }
  // The font the text layer was drawn with; null before the first text or when it is missing.
  const BitmapFont* Font() const { return font_.get(); }
  // The colour a colour number shows as in this mode (mode 2 is black and white).
  uint8_t Mapped(int colour) const;
  // The pixel the text layer drew at (x, y), or -1 where no text was written.
  int TextPixel(int x, int y) const;

  // Bumped on every change; presenters skip work when nothing changed.
  uint64_t Generation() const { return generation_; }

 private:
  // The pixels, made (all colour 0) at the first drawing after a change of mode: a session that
  // never shows a graph never holds the 300 KiB.
  std::vector<uint8_t>& Pixels();
  void AdvanceRow();
  void ScrollUp();
  void DrawCell(int row, int col);

  FontLoader fonts_;
  std::shared_ptr<const BitmapFont> font_;
  bool fontTried_ = false;
  std::string fontError_;

  int mode_ = 12;
  int height_ = 480;
  int textRows_ = 30;
  int cellHeight_ = 16;
  std::vector<uint8_t> pixels_;  // empty: every pixel is colour 0
  std::vector<PixelTextCell> text_;
  uint8_t attr_ = 0x07;
  TextCursor cursor_;
  uint64_t generation_ = 0;
};

}  // namespace tav
