// Print zones and line input in the text window.
#pragma once

#include <string>
#include <string_view>

namespace tav {

struct Session;
class TextScreen;

// Moves the cursor to the start of the next 14-column print zone (columns 1, 15, 29, 43, 57),
// writing blanks; when the next zone would start at column 71 it goes to column 1 of the next row.
void NextZone(TextScreen& screen);

// Prints the prompt at the cursor in the current colour and reads one line with echo; Enter ends
// it and moves the cursor to column 1 of the next row; Backspace takes back the last character.
// Returns the line as typed.
std::string LineInput(Session& s, std::string_view prompt);

}  // namespace tav
