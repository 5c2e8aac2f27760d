// The CGA colour numbers of the text screen and the terminal's ANSI colours: the mapping both
// ways, and the colour pairs (foreground and background) each depth draws with.
#pragma once

#include <cstdint>

namespace tav::colour {

// Returns the ANSI colour of a CGA colour: CGA 1 blue, 3 cyan, 4 red, 6 brown are ANSI 4, 6, 1,
// 3; 8-15 are the bright variants of both.
int AnsiForCga(int cga);
// Returns the CGA number of an ANSI colour 0-15 (the inverse).
int CgaForAnsi(int ansi);

// How many colours the terminal can show.
enum class Depth {
  kMono,     // no colours: bright is bold, a coloured background is reverse video
  kEight,    // 8 colours: bright foreground is bold, bright background its dim colour
  kSixteen,  // 16 or more colours: all 16 x 16 combinations as real colours
};
// Returns the depth for the terminal's COLORS and COLOR_PAIRS.
Depth DepthFor(int colours, int pairs);
// Returns how many colour pairs the depth uses, numbered 0 to PairCount - 1 (pair 0 is black on
// black).
int PairCount(Depth depth);

struct Style {
  int pair = 0;
  bool bold = false;
  bool reverse = false;
};
// Returns how the writer draws a cell attribute (background << 4 | foreground).
Style StyleFor(uint8_t attr, Depth depth);

struct PairColours {
  int foreground;  // ANSI colour numbers
  int background;
};
// Returns the ANSI colours of a pair.
PairColours ColoursOfPair(int pair, Depth depth);

}  // namespace tav::colour
