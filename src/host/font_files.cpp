// Reading the bitmap font's files for the pixel screen.
#include "host/font_files.h"

#include <zlib.h>

namespace tav {

// Finds and loads the bitmap font: LoadFont reads the candidate files in order through
// ReadFontFile and lets BitmapFont judge their contents, and SystemFonts wraps that search in a
// loader that reads nothing until it is called.
std::vector<std::string> DefaultFontPaths() {
  return {"/usr/share/consolefonts/default8x16.psf.gz", "/usr/share/unifont/unifont.hex"};
}

std::vector<std::string> DefaultSmallFontPaths() {
  return {"/usr/share/consolefonts/lat1-08.psf.gz", "/usr/share/consolefonts/lat9w-08.psf.gz"};
}

std::optional<FontFile> ReadFontFile(const std::string& path) {
  // gzread passes a file that is not compressed through as it is.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  FontFile file{path, {}};
  char buf[8192];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) file.bytes.append(buf, n);
  // gzread gives 0 at the end and -1 on an error, which discards the bytes gathered so far.
  const bool ok = n == 0;
  gzclose(f);
  if (!ok) return std::nullopt;
  return file;
}

std::shared_ptr<const BitmapFont> LoadFont(const std::vector<std::string>& paths,
                                           std::string& error,
                                           const std::vector<std::string>& smallPaths) {
  std::shared_ptr<BitmapFont> font;
  for (const std::string& path : paths) {
    const auto file = ReadFontFile(path);
    if (file && (font = BitmapFont::FromFile(*file))) break;
  }
  if (!font) {
    error = BitmapFont::kMissingText;
    return nullptr;
  }
  // Small glyphs are optional: if no file here is usable, the main font is still returned.
  for (const std::string& path : smallPaths) {
    const auto file = ReadFontFile(path);
    if (file && font->TakeSmallGlyphs(*file)) break;
  }
  return font;
}

FontLoader SystemFonts(std::vector<std::string> paths) {
  return [paths = std::move(paths)](std::string& error) { return LoadFont(paths, error); };
}

}  // namespace tav
