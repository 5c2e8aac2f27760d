// What the renderer draws for a code page 437 glyph that the terminal's character set cannot
// show: a line-drawing character of the terminal, or a plain ASCII stand-in.
#pragma once

#include <cstdint>

namespace tav {

// Returns the letter of the VT100 line-drawing set (the terminal's acsc maps it: 'q' is the
// horizontal line, 'l' the upper left corner) that stands for the glyph, or 0 when there is none.
// Double lines become single lines.
char AcsLetter(uint8_t b);

// Returns a printable ASCII character (0x20-0x7E) that stands for the glyph: ASCII as it is,
// letters with accents as the bare letter, lines as "-", "=", "|" and "+", blocks as "#".
char AsciiFallback(uint8_t b);

}  // namespace tav
