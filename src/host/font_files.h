// The bitmap font's files on this system: where they are, reading them (gunzipped), and the
// loader the pixel screen asks at its first text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/bitmap_font.h"

namespace tav {

// console-data's 8 x 16 code page 437 font, else unifont: tried in order.
std::vector<std::string> DefaultFontPaths();
// Console fonts made for 8-row cells, whose glyphs stay legible in a picture drawn smaller; the
// first usable one is taken.
std::vector<std::string> DefaultSmallFontPaths();

// A file's whole contents, gunzipped when it is compressed; nothing when it cannot be read.
std::optional<FontFile> ReadFontFile(const std::string& path);

// The font of the first usable file of `paths`, with the 8-row glyphs of the first usable file
// of `smallPaths`; nullptr with the reason in `error` when no file of `paths` holds a font.
std::shared_ptr<const BitmapFont> LoadFont(
    const std::vector<std::string>& paths, std::string& error,
    const std::vector<std::string>& smallPaths = DefaultSmallFontPaths());

// The loader of the system's fonts (or of the files given), for a pixel screen.
FontLoader SystemFonts(std::vector<std::string> paths = DefaultFontPaths());

}  // namespace tav
