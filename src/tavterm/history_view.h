// Scrolling the terminal area back through its history: the mouse wheel and Shift-PgUp /
// Shift-PgDn move the view, row 25 says where it is, any other key returns to the live area.
#pragma once

#include <cstddef>
#include <string>

namespace tav {

struct Session;
class TextScreen;

// Lines a wheel notch moves.
inline constexpr size_t kWheelLines = 3;

// The screen as it looks `linesUp` lines above the live area: the rows above the terminal area
// as they are, the area showing the history followed by the live area's rows (down to its last
// row in use), ending `linesUp` lines before the end. Returns the lines up it could go (at most
// as many as there are above the area's first row).
size_t ComposeHistoryView(const Session& s, size_t linesUp, TextScreen& view);
// The note on row 25 while the view is shown.
std::string HistoryNote(size_t linesUp);

// Runs the scrolled view that the scroll key `key` starts, until a key returns to the live
// area: the board's output goes on into the live area and the session log meanwhile. Returns
// the key that returned, to be handled as usual; empty after ESC (which only returns), or when
// there is nothing to scroll back to.
std::string BrowseHistory(Session& s, const std::string& key);

}  // namespace tav
