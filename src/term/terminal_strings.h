// What the terminal's description (terminfo) says about drawing: the strings for moving the
// cursor, attributes, colours, the line-drawing set, the scroll region and the screen modes, and
// the flags that change how the last column behaves.
#pragma once

#include <array>
#include <string>

namespace tav {

struct TerminalStrings {
  // Reads the description of `term` (TERM when null) for the terminal on `fd` (setupterm) and
  // lets it go again; false when there is none to be read. Strings the description does not have
  // are empty.
  static bool Load(const char* term, int fd, TerminalStrings& out);

  std::string cup, csr, ind, ri, cr, clear, sgr0, bold, rev, smacs, rmacs, enacs, civis, cnorm,
      smcup, rmcup, bel;
  // Insert mode on and off (smir, rmir), and the insertion of one blank cell at the cursor (ich1,
  // else ich with 1): how the last cell of a terminal that wraps at once is drawn.
  std::string smir, rmir, insertOne;
  bool autoMargins = false;    // am: writing the last column moves to the next line
  bool lateWrap = false;       // xenl: ... only when the next character comes
  bool eraseInColour = false;  // bce: erasing fills with the current background
  int colours = 0, pairs = 0;
  int rows = 24, cols = 80;  // the size the description gives
  // The terminal's character for each letter of the VT100 line-drawing set (acsc), 0 for none.
  std::array<char, 128> lineDrawing{};
  // sgr0 also leaves the line-drawing set.
  bool resetLeavesLineDrawing = false;
  // The colour strings for each ANSI colour 0-15 (empty where the terminal has none).
  std::array<std::string, 16> foreground, background;

  // Appends the cursor movement to row, col (counted from 0).
  void MoveTo(int row, int col, std::string& out) const;
  // Appends the scroll region rows top..bottom (counted from 0).
  void ScrollRegion(int top, int bottom, std::string& out) const;

 private:
  bool ansiCup_ = false;  // cup is ESC [ row+1 ; col+1 H, formatted here without tparm
};

}  // namespace tav
