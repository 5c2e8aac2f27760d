// The help box under the status line: the command keys in framed boxes, laid out from the
// command-key table; and the terminal area's top, which follows from the box's size.
#pragma once

#include <string>

#include "model/text_screen.h"
#include "session/command_keys.h"

namespace tav {

struct Session;

// The box lists its keys in kHelpColumns boxes of kHelpKeyRows keys each. A key added to the
// table must find a place here: a grid that no longer fits is a deliberate change of the box
// (and of the terminal area below it), not a silent one.
inline constexpr int kHelpColumns = 3;
inline constexpr int kHelpKeyRows = 5;
static_assert(HelpKeyCount() == kHelpColumns * kHelpKeyRows,
              "the help box's grid must hold exactly the keys with a help label");

inline constexpr int kHelpBoxTop = 2;                  // row 1 is the status line
inline constexpr int kHelpBoxRows = kHelpKeyRows + 2;  // with the frame's top and bottom rows
// The terminal area: rows kAreaTop...-24, below the box when it is shown.
inline constexpr int kAreaTopWithHelp = kHelpBoxTop + kHelpBoxRows;  // 9
inline constexpr int kAreaTopWithoutHelp = kHelpBoxTop;              // 2
inline constexpr int kAreaBottom = TextScreen::kRows - 1;            // row 25 is the note row

// Empties keyText, clears rows 2-24, toggles helpHidden (to |1 - helpHidden|) and draws the box
// when it is now shown; leaves the terminal area as text window, cursor at its top left,
// colour 7 on 0.
void ToggleHelpBox(Session& s, std::string& keyText);

}  // namespace tav
