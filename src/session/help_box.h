// The help box on rows 2-8: the command keys in three framed boxes.
#pragma once

#include <string>

namespace tav {

struct Session;

// Empties keyText, clears rows 2-24, toggles helpHidden (to |1 - helpHidden|) and draws the box
// when it is now shown; leaves the terminal area as text window, cursor at its top left,
// colour 7 on 0.
void ToggleHelpBox(Session& s, std::string& keyText);

}  // namespace tav
