// The help box under the status line: the command keys in framed boxes, laid out from the
// session's command-key table; and the terminal area's top, which follows from the box's size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/text_screen.h"
#include "session/command_keys.h"

namespace tav {

struct Session;

// The box lists the labelled keys of the command-key table in kHelpColumns framed boxes of
// kHelpKeyRows keys, top to bottom and left to right. The grid is full with 15 keys: the box
// fills rows 2-8 and the terminal area starts at row 9. A key more makes the box a row taller
// and moves the terminal area down; that is meant to be a deliberate change of the screen, so
// the table's static_assert (HelpGridFits) refuses it until kHelpKeyRows is changed here too.
inline constexpr int kHelpColumns = 3;
inline constexpr int kHelpKeyRows = 5;

// The row of `keys` at a place of the grid (its n-th labelled key), or -1 where the last box has
// fewer keys.
constexpr int HelpKeyAt(CommandKeys keys, int column, int row) {
  int n = column * kHelpKeyRows + row;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].label != nullptr && n-- == 0) return static_cast<int>(i);
  }
  return -1;
}
// The longest label of a box, which its label cell fits with a blank either side.
constexpr size_t HelpLabelWidth(CommandKeys keys, int column) {
  size_t width = 0;
  for (int r = 0; r < kHelpKeyRows; ++r) {
    if (const int i = HelpKeyAt(keys, column, r); i >= 0) {
      width = std::max(width, std::string_view(keys[static_cast<size_t>(i)].label).size());
    }
  }
  return width;
}
// The boxes side by side, each " ║ ^X │ ", its label and a blank, and the frame's right side.
constexpr size_t HelpBoxesWidth(CommandKeys keys) {
  size_t width = 0;
  for (int c = 0; c < kHelpColumns; ++c) width += HelpLabelWidth(keys, c) + 10;
  return width;
}
// Whether the labelled keys of `keys` fill the grid's rows (the last box may hold fewer) and the
// boxes fit a row of the screen.
constexpr bool HelpGridFits(CommandKeys keys) {
  const size_t rows = (HelpKeyCount(keys) + kHelpColumns - 1) / kHelpColumns;
  return rows == static_cast<size_t>(kHelpKeyRows) && HelpBoxesWidth(keys) <= TextScreen::kCols;
}

inline constexpr int kHelpBoxTop = 2;                  // row 1 is the status line
inline constexpr int kHelpBoxRows = kHelpKeyRows + 2;  // with the frame's top and bottom rows
// The terminal area: rows kAreaTop...-24, below the box when it is shown.
inline constexpr int kAreaTopWithHelp = kHelpBoxTop + kHelpBoxRows;  // 9
inline constexpr int kAreaTopWithoutHelp = kHelpBoxTop;              // 2
inline constexpr int kAreaBottom = TextScreen::kRows - 1;            // row 25 is the note row

// Empties keyText, clears rows 2-24, toggles the help box's state (ToggledHelp) and draws the
// box of the session's command keys when it is now shown; leaves the terminal area as text window,
// cursor at its top left, colour 7 on 0.
void ToggleHelpBox(Session& s, std::string& keyText);

}  // namespace tav
