// Row 1: the status line with the line settings, the transfer file name and six indicators.
#pragma once

#include <string_view>

namespace tav {

struct Session;

// Redraws row 1 from the session flags and `name`, then sets the terminal area below it as text
// window (rows 9-24 with the help box, rows 2-24 without), cursor at its top left, colour 7 on 0.
void DrawStatusLine(Session& s, std::string_view name);
// One indicator label at row 1: 0 on 3 when the flag is on, 7 on 3 when it is off.
void DrawIndicator(Session& s, int flag, int column, std::string_view label);

}  // namespace tav
