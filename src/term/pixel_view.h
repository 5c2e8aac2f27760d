// Showing the pixel screen in the user's terminal: real pixels (sixel from our own encoder, or
// the kitty protocol written by chafa) where the terminal has them, else a character picture of
// our own in braille dots with the screen's text rows as real text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tav {

class PixelScreen;
struct ChafaLibrary;  // platform/chafa_library.h

enum class PixelCapability { kSymbols, kSixel, kKitty };

// What the terminal can show, asked once at start-up before ncurses takes the terminal: chafa's
// reading of the environment (in a child process, see AskChafaAboutTerminal), then a DA1 query
// on the tty (attribute 4 is sixel), waiting at most about 200 ms for the answer.
// TAVTERM_GRAPHICS=pixels|symbols overrides the answer.
PixelCapability DetectPixelCapability(int ttyIn, int ttyOut);
// The pure part of the choice: the terminal's answers and the override text (may be null).
PixelCapability ChoosePixelCapability(bool chafaKitty, bool chafaSixel, bool da1Sixel,
                                      const char* override);
// Whether a DA1 answer ("ESC [ ? 62 ; 4 ; 22 c") lists attribute 4.
bool Da1HasSixel(const std::string& answer);

// One cell of the character picture.
struct SymbolCell {
  char32_t glyph = U' ';
  int foreground = 7;  // colour numbers 0-15
  int background = 0;
};

// The character picture of the pixel screen in `rows` x `cols` cells (at most the screen's text
// rows x 80): braille dots where no text was printed, every dot lit when any pixel under it is
// not black, each cell in the most frequent colour of its lit pixels; text rows as their text.
std::vector<std::vector<SymbolCell>> BuildSymbolPicture(const PixelScreen& p, int rows, int cols);
// The bytes that draw the character picture from the top left corner of the terminal.
std::string RenderSymbols(const PixelScreen& p, int termRows, int termCols);
// The bytes that draw the screen as an image at a whole-number scale (enlarged where the
// terminal has room, 1:1 where it just fits, halved, thirded... where it does not), or an empty
// text for a kitty picture when `chafa` is null (this build has none, or libchafa cannot be
// loaded). Sixel is encoded here and needs no chafa.
std::string RenderPixels(const ChafaLibrary* chafa, const PixelScreen& p, PixelCapability how,
                         int termRows, int termCols, int cellWidth, int cellHeight);
// The scale as (numerator, denominator), one of them 1: the largest enlargement that fits, else
// the smallest reduction.
std::pair<int, int> PixelScale(int width, int height, int availableWidth, int availableHeight);

// The renderer handed to the terminal: holds the choice made at start-up and asks the tty for
// its cell size in pixels at each drawing. libchafa is loaded through `chafa` (by default the
// program's Chafa()) at the first kitty picture; where it cannot be, the graph is drawn in
// symbols, as on a terminal without pixels.
class PixelView {
 public:
  using ChafaLoader = const ChafaLibrary* (*)();
  PixelView(PixelCapability how, int ttyOut, ChafaLoader chafa = nullptr)
      : how_(how), ttyOut_(ttyOut), chafa_(chafa) {}
  std::string Render(const PixelScreen& p, int termRows, int termCols) const;
  PixelCapability How() const { return how_; }

 private:
  PixelCapability how_;
  int ttyOut_;
  ChafaLoader chafa_;
};

}  // namespace tav
