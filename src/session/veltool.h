// The shared screen routines: title box, centring, key wait, upper-casing, the library version
// and the display adapter answer.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "model/colours.h"
#include "model/cp437.h"

namespace tav {

struct Session;

inline constexpr int kLibraryVersion = 214;

// The text in a field of `width`: centred (the left margin rounds half to even), or cut to width.
std::string CentreText(std::string_view text, int width);

// a-z and the code page 437 letters ä ö ü é ñ å ç become upper case; everything else stays.
std::string UpperCase(std::string_view text);

// Waits for one key (a key typed earlier ends it at once) and returns it upper-cased.
std::string WaitKey(Session& s);

int LibraryVersion();

// Returns the graph's mode: VGA's 12, 640 x 480 in 16 colours. There is no video adapter to ask,
// and the pixel screen draws every mode, so the best one is always there; start-up keeps the
// answer in the session's graphicsMode, and the graph view (Ctrl-G) draws in that mode.
inline constexpr int kVgaGraphicsMode = 12;
constexpr int DetectGraphicsMode() {
  return kVgaGraphicsMode;
}

// Draws the three-row title box from the top row of the current text window (clearing it first)
// on a text screen or on the pixel screen's text: frame in foreground on background, the title
// centred in 76 columns in the bright foreground. Leaves colour 7 on 0 and the cursor at row 5,
// column 1, and returns an empty text, which its callers print.
template <class Screen>
std::string DrawTitleBox(Screen& screen, std::string_view title, int foreground, int background) {
  screen.Clear();
  screen.SetColour(foreground, background);
  screen.Print(Cp437(" ┌"));
  screen.Print(std::string(76, '\xC4'));
  screen.Print(Cp437("╖ "));
  screen.Print(Cp437(" │"));
  screen.SetColour(foreground + 8, background);
  screen.Print(CentreText(title, 76));
  screen.SetColour(foreground, background);
  screen.Print(Cp437("║ "));
  screen.Print(Cp437(" ╘"));
  screen.Print(std::string(76, '\xCD'));
  screen.Print(Cp437("╝ "));
  screen.SetColour(kLightGray, kBlack);
  screen.Locate(5, 1);
  return "";
}

}  // namespace tav
