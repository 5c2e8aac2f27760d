// Numbers typed and printed: the one conversion of typed text to a number, rounding, and the
// printed-number form of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// Reads a number from typed text: leading blanks, tabs and line feeds are skipped; "&H" starts
// hexadecimal digits, "&O" or "&Q" octal, "&B" binary, a bare "&" octal; otherwise an optionally
// signed decimal with optional fraction and exponent (E, e, D or d, optional sign). Reading stops
// at the first character that does not fit; text without a number, or one beyond double
// precision, gives 0.
double NumberFromText(std::string_view text);
// The number in the text is beyond double precision (NumberFromText gives 0 for it).
bool NumberBeyondRange(std::string_view text);

// Rounds to the nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double v);

// The number's text: a sign position (blank, or "-"), at most 7 significant digits, whole
// numbers without a decimal point: 210 gives " 210", -5 gives "-5", 0.5 gives " .5".
std::string NumberText(double v);
// The printed-number form: the number text and one trailing blank (" 210 ").
std::string PrintedNumber(double v);
// The number text with every blank removed, as it goes into a monitor command or a title.
std::string NumberTextNoBlanks(double v);

// Right-aligns text in a field of `width` characters (never cuts it).
std::string RightAlign(std::string_view text, int width);

}  // namespace tav
