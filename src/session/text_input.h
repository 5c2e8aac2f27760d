// Print zones and line input in the text window.
#pragma once

#include <optional>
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
// ESC has no meaning here (the port question, the fatal error screen).
std::string LineInput(Session& s, std::string_view prompt);

// LineInput at a prompt of a command dialog, which a lone ESC cancels: then the cursor goes to
// column 1 of the next row, what was typed stays on the screen, and there is no line.
std::optional<std::string> DialogInput(Session& s, std::string_view prompt);

// The end of a cancelled dialog, at the start of a row: `text` on a line of its own in colour 3
// (colour 7 after it); keyText emptied, so that nothing is sent; and the ESC keys that are
// already waiting dropped (an ESC whose escape delay is still running is waited for), so that
// an ESC pressed twice does not also quit the session.
void ShowCancelled(Session& s, std::string_view text = "Cancelled");

// An ESC within kCancelNoteSeconds of a cancel only ends the "Cancelled" note (a quit needs an
// ESC after it): whether `key`, the loop's next key, is that ESC. Any key forgets the cancel.
inline constexpr double kCancelNoteSeconds = 0.5;
bool EndsCancelledNote(Session& s, const std::string& key);

}  // namespace tav
