// File names between the program's code page 437 text and the file system, which holds them in
// the encoding of the user's locale, and the comparison of names regardless of case.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// A typed name (code page 437 bytes) as the file system holds it: each letter outside ASCII
// becomes the locale's encoding of its glyph (ü, typed as 0x81, is C3 BC on a UTF-8 locale). A
// letter the locale cannot encode, and every byte under a locale of plain ASCII, stays as typed.
std::string NameForFileSystem(std::string_view typed);

// A name from the file system for the screen, in code page 437: each character with a glyph
// there becomes its byte, one without becomes '?'; bytes that are no character of the locale
// stay as they are, so that an old name can still be typed as it is shown.
std::string NameForScreen(std::string_view name);

// Whether two names of the file system differ at most in the case of their letters.
bool SameButForCase(std::string_view a, std::string_view b);

}  // namespace tav
