// Showing the pixel screen in the user's terminal: real pixels (sixel from our own encoder, or
// the kitty protocol written by chafa) where the terminal has them, else a character picture of
// our own in braille dots with the screen's text rows as real text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "term/colour_map.h"
#include "term/frame_writer.h"
#include "term/terminal_strings.h"

namespace tav {

class PixelScreen;
struct ChafaLibrary;  // term/chafa_library.h

enum class PixelCapability { kSymbols, kSixel, kKitty };

// A terminal cell in pixels; 0 x 0 when unknown.
struct CellSize {
  int width = 0;
  int height = 0;
};

// What the terminal can show: chafa's reading of the environment (in a child process, see
// AskChafaAboutTerminal), then the terminal's answer to DA1 (attribute 4 is sixel), asked once
// the first screen is drawn and read among the keys (see TtyTerminal::AskAfterFirstFrame);
// until it comes the terminal counts as one without it. TAVTERM_GRAPHICS=pixels|symbols
// overrides the answer. Where the tty reports no pixel size, the cell size query CSI 16 t goes
// out before DA1.
struct PixelQuestion {
  const char* override = nullptr;  // TAVTERM_GRAPHICS
  bool chafaKitty = false;
  bool chafaSixel = false;
  bool askDa1 = false;
  bool askCellSize = false;
  std::string text;  // the bytes to send the terminal; empty when nothing is asked
};
PixelQuestion PreparePixelQuestion(int ttyOut);
// Chooses from the answers so far; puts the cell size the terminal answered in `answered`
// (0 x 0 without one).
PixelCapability AnsweredPixelCapability(const PixelQuestion& q, const std::string& answers,
                                        CellSize* answered);
// Reads the cell size in an answer to CSI 16 t ("ESC [ 6 ; height ; width t"), 0 x 0 without one.
CellSize CellSizeAnswer(const std::string& answer);
// Chooses from chafa's hints, the terminal's DA1 answer and the override text (may be null):
// the pure part of the choice.
PixelCapability ChoosePixelCapability(bool chafaKitty, bool chafaSixel, bool da1Sixel,
                                      const char* override);
// Returns whether a DA1 answer ("ESC [ ? 62 ; 4 ; 22 c") lists attribute 4.
bool Da1HasSixel(const std::string& answer);

// One cell of the character picture.
struct SymbolCell {
  char32_t glyph = U' ';
  int foreground = 7;  // colour numbers 0-15
  int background = 0;
};

// Builds the character picture of the pixel screen in `rows` x `cols` cells (at most the screen's
// text rows x 80): braille dots where no text was printed, every dot lit when any pixel under it is
// not black, each cell in the most frequent colour of its lit pixels; text rows as their text.
std::vector<std::vector<SymbolCell>> BuildSymbolPicture(const PixelScreen& p, int rows, int cols);
// How the terminal draws text, the text screen's rules: its own strings, its colours, and the
// glyphs in the locale's character set (the PC glyph, a line-drawing letter or ASCII).
struct TextRules {
  const TerminalStrings* strings;
  colour::Depth depth;
  const GlyphTable* glyphs;
};

// Returns the bytes that draw the character picture centred in the terminal by `rules`: braille
// where the locale's character set has it, else a line-drawing letter for each cell's dots (scan
// lines, a vertical line, the block, the checkerboard), else ASCII (' - _ | #).
std::string RenderSymbols(const PixelScreen& p, int termRows, int termCols, const TextRules& rules);
// Returns the bytes that draw the screen as an image as large as fits above the terminal's
// bottom row
// (see ScalePicture), centred along the side with room to spare, or an empty text for a kitty
// picture when `chafa` is null (this build has none, or libchafa cannot be loaded). Sixel is
// encoded here and needs no chafa. A cell size of 0 is taken as 8 x 16.
std::string RenderPixels(const ChafaLibrary* chafa, const PixelScreen& p, PixelCapability how,
                         int termRows, int termCols, int cellWidth, int cellHeight);

// The renderer handed to the terminal: holds the choice made at start-up and asks the tty for
// its size in pixels (TIOCGWINSZ) at each drawing; where the tty reports none, the cell size the
// terminal answered at start-up (`answered`) holds, and without that 8 x 16. libchafa is loaded
// through `chafa` (by default the program's Chafa()) at the first kitty picture; where it cannot
// be, the graph is drawn in symbols, as on a terminal without pixels.
class PixelView {
 public:
  using ChafaLoader = const ChafaLibrary* (*)();
  PixelView(PixelCapability how, int ttyOut, ChafaLoader chafa = nullptr, CellSize answered = {})
      : how_(how), ttyOut_(ttyOut), chafa_(chafa), answered_(answered) {}
  std::string Render(const PixelScreen& p, int termRows, int termCols,
                     const TextRules& rules) const;
  PixelCapability How() const { return how_; }
  // Makes the choice again, from the terminal's answers as they came.
  void Decide(PixelCapability how, CellSize answered) { how_ = how, answered_ = answered; }

 private:
  PixelCapability how_;
  int ttyOut_;
  ChafaLoader chafa_;
  CellSize answered_;
};

}  // namespace tav
