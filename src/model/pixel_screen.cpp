// The graphics screen model: pixels, clipped lines and rectangles, and its text layer.
#include "model/pixel_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "model/bitmap_font.h"
#include "model/cp437.h"

namespace tav {

// Stores the loader without calling it; HasFont does that later. SetMode then sizes the text
// layer, which TextAt and PutByte index without a check.
PixelScreen::PixelScreen(FontLoader fonts) : fonts_(std::move(fonts)) {
  SetMode(12);
}

PixelScreen::~PixelScreen() = default;

void PixelScreen::SetMode(int mode) {
  mode_ = mode == 9 || mode == 2 ? mode : 12;
  height_ = mode_ == 12 ? 480 : mode_ == 9 ? 350 : 200;
  cellHeight_ = mode_ == 12 ? 16 : mode_ == 9 ? 14 : 8;
  // Divides evenly in each mode (480 / 16 = 30, 350 / 14 = 25, 200 / 8 = 25), so the text rows
  // cover the full height.
  textRows_ = height_ / cellHeight_;
  pixels_.clear();  // all colour 0; made when first drawn on
  text_.assign(static_cast<size_t>(textRows_) * kTextCols, PixelTextCell{});
  attr_ = 0x07;
  cursor_.row = 1;
  cursor_.col = 1;
  ++generation_;
}

// Only the low four bits count, so 17 is taken as 1, which mode 2 then turns into 15.
uint8_t PixelScreen::Mapped(int colour) const {
  colour &= 0x0F;
  if (mode_ == 2) return colour == 0 ? 0 : 15;
  return static_cast<uint8_t>(colour);
}

int PixelScreen::TextPixel(int x, int y) const {
  const int row = y / cellHeight_ + 1, col = x / kCellWidth + 1;
  if (x < 0 || y < 0 || x >= Width() || row > textRows_) return -1;
  const PixelTextCell& cell = TextAt(row, col);
  if (!cell.written) return -1;
  const uint8_t* rows = font_ ? font_->Glyph(cellHeight_, cell.ch) : nullptr;
  const bool ink = rows != nullptr && (rows[y % cellHeight_] & (0x80 >> (x % kCellWidth))) != 0;
  return Mapped(ink ? cell.attr & 0x0F : cell.attr >> 4);
}

uint8_t PixelScreen::At(int x, int y) const {
  // An empty buffer stands for colour 0 everywhere, so reading never allocates it.
  if (x < 0 || y < 0 || x >= Width() || y >= height_ || pixels_.empty()) return 0;
  return pixels_[static_cast<size_t>(y) * Width() + x];
}

std::vector<uint8_t>& PixelScreen::Pixels() {
  if (pixels_.empty()) pixels_.resize(static_cast<size_t>(Width()) * height_, 0);
  return pixels_;
}

void PixelScreen::SetPixel(int x, int y, int colour) {
  // Tested before Pixels() is called, so a point off the screen neither makes the buffer nor bumps
  // the generation.
  if (x < 0 || y < 0 || x >= Width() || y >= height_) return;
  Pixels()[static_cast<size_t>(y) * Width() + x] = Mapped(colour);
  ++generation_;
}

void PixelScreen::Line(int x0, int y0, int x1, int y1, int colour) {
  // Bresenham over the whole line; pixels outside the screen are dropped one by one, so a
  // clipped line keeps exactly the pixels the unclipped one would have on screen.
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  // dy is kept negative, so err starts as the difference of the two distances. From (0, 0) to (4,
  // 2), dx is 4, dy is -2 and err is 2, and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    SetPixel(x0, y0, colour);
    // Tested after drawing, so a line whose ends coincide still gives one pixel.
    if (x0 == x1 && y0 == y1) break;
    // Taken once per step because the first branch changes err; both branches may run, which makes
    // a diagonal step.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void PixelScreen::Rectangle(int x0, int y0, int x1, int y1, int colour) {
  Line(x0, y0, x1, y0, colour);
  Line(x1, y0, x1, y1, colour);
  Line(x1, y1, x0, y1, colour);
  Line(x0, y1, x0, y0, colour);
}

void PixelScreen::SetColour(int foreground, int background) {
  attr_ = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void PixelScreen::Locate(int row, int col) {
  // The cursor's column is 81 while a scroll is pending; clamping to 80 drops that scroll.
  cursor_.row = std::clamp(row, 1, textRows_);
  cursor_.col = std::clamp(col, 1, kTextCols);
}

const PixelTextCell& PixelScreen::TextAt(int row, int col) const {
  return text_[static_cast<size_t>(row - 1) * kTextCols + (col - 1)];
}

bool PixelScreen::RowHasText(int row) const {
  for (int c = 1; c <= kTextCols; ++c) {
    if (TextAt(row, c).written) return true;
  }
  return false;
}

std::string PixelScreen::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kTextCols; ++c) out += cp437::GlyphUtf8(TextAt(row, c).ch);
  return out;
}

bool PixelScreen::HasFont() {
  if (!fontTried_) {
    // Set before the attempt, so a failed load is not repeated for each glyph.
    fontTried_ = true;
    if (fonts_) {
      font_ = fonts_(fontError_);
    } else {
      fontError_ = BitmapFont::kMissingText;
    }
  }
  return font_ != nullptr;
}

// The cell must already be in text_. Without a font the cell is filled with its background only.
void PixelScreen::DrawCell(int row, int col) {
  const PixelTextCell& cell = TextAt(row, col);
  const int fg = cell.attr & 0x0F, bg = cell.attr >> 4;
  const int x0 = (col - 1) * kCellWidth, y0 = (row - 1) * cellHeight_;
  const uint8_t* rows = HasFont() ? font_->Glyph(cellHeight_, cell.ch) : nullptr;
  std::vector<uint8_t>& pixels = Pixels();
  for (int y = 0; y < cellHeight_; ++y) {
    const uint8_t bits = rows ? rows[y] : 0;
    for (int x = 0; x < kCellWidth; ++x) {
      pixels[static_cast<size_t>(y0 + y) * Width() + x0 + x] =
          Mapped((bits & (0x80 >> x)) ? fg : bg);
    }
  }
}

// The whole screen moves up one text row; the new bottom row is blank in the background.
void PixelScreen::ScrollUp() {
  const size_t rowPixels = static_cast<size_t>(Width()) * cellHeight_;
  const size_t used = rowPixels * textRows_;
  std::vector<uint8_t>& pixels = Pixels();
  const auto row = static_cast<std::ptrdiff_t>(rowPixels);
  const auto end = pixels.begin() + static_cast<std::ptrdiff_t>(used);
  // The whole picture moves, lines and rectangles included. A forward copy is right for this
  // overlap, as the destination lies before the source.
  std::copy(pixels.begin() + row, end, pixels.begin());
  std::fill(end - row, end, Mapped(attr_ >> 4));
  std::copy(text_.begin() + kTextCols, text_.end(), text_.begin());
  // Unwritten cells make TextPixel return -1 here, although the pixels were filled.
  std::fill(text_.end() - kTextCols, text_.end(), PixelTextCell{' ', attr_, false});
  ++generation_;
}

void PixelScreen::AdvanceRow() {
  cursor_.NextRow(textRows_, [this] { ScrollUp(); });
}

void PixelScreen::PutByte(uint8_t b) {
  // Must come before the store: in mode 12, row 30 with column 81 would give index 2400, one past
  // the last cell.
  cursor_.Settle(textRows_, [this] { ScrollUp(); });
  text_[static_cast<size_t>(cursor_.row - 1) * kTextCols + (cursor_.col - 1)] =
      PixelTextCell{b, attr_, true};
  DrawCell(cursor_.row, cursor_.col);
  ++generation_;
  cursor_.Advance(textRows_, [this] { ScrollUp(); });
}

void PixelScreen::Print(std::string_view bytes) {
  // At column 75 there is room for 6 bytes, so a text of 10 starts on a new row, while one of 81
  // or more wraps from where it stands.
  cursor_.Fit(bytes.size(), textRows_, [this] { ScrollUp(); });
  for (char c : bytes) PutByte(static_cast<uint8_t>(c));
}

void PixelScreen::NewLine() {
  // With a scroll pending, this scrolls once and AdvanceRow scrolls again, leaving an empty row
  // between.
  cursor_.Settle(textRows_, [this] { ScrollUp(); });
  AdvanceRow();
}

void PixelScreen::Clear() {
  std::vector<uint8_t>& pixels = Pixels();
  std::fill(pixels.begin(), pixels.end(), Mapped(attr_ >> 4));
  std::fill(text_.begin(), text_.end(), PixelTextCell{' ', attr_, false});
  cursor_.row = 1;
  cursor_.col = 1;
  ++generation_;
}

}  // namespace tav
