// Decoding console fonts and unifont into the 8 x 16 code page 437 glyphs, and deriving the
// 8 x 14 and 8 x 8 cells from them.
#include "model/bitmap_font.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "model/cp437.h"

namespace tav {
namespace {

using Glyphs16 = std::array<std::array<uint8_t, 16>, 256>;

uint32_t U32(const std::string& d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(d[at + i]);
  return v;
}

// Decodes one UTF-8 character at `i`, advancing it; malformed bytes give 0xFFFD.
char32_t NextUtf8(const std::string& d, size_t& i, size_t end) {
  const auto c = static_cast<uint8_t>(d[i++]);
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
  for (; more > 0 && i < end; --more) cp = cp << 6 | (static_cast<uint8_t>(d[i++]) & 0x3F);
  return more == 0 ? cp : 0xFFFD;
}

// What a font file gives: the glyphs of the code page 437 bytes scaled to 16 rows, the file's own
// cell height, and which bytes its Unicode table named (all of them for a font without one).
struct ParsedFont {
  Glyphs16 glyphs{};
  int height = 16;
  std::array<bool, 256> named{};
  bool hasTable = false;  // the glyphs were picked through a Unicode table
};

// Picks the glyph for each code page 437 byte: through the font's Unicode table when it has one,
// else by position (console fonts without a table are in code page 437 order).
ParsedFont PickGlyphs(const std::vector<std::array<uint8_t, 16>>& glyphs,
                      const std::map<char32_t, size_t>& unicode, int height) {
  ParsedFont out;
  out.height = height;
  out.hasTable = !unicode.empty();
  for (int b = 0; b < 256; ++b) {
    size_t index = static_cast<size_t>(b);
    out.named[b] = true;
    if (!unicode.empty()) {
      const char32_t cp = cp437::Glyph(static_cast<uint8_t>(b));
      auto it = unicode.find(cp);
      if (it != unicode.end())
        index = it->second;
      else if (cp == U' ' || b == 0 || b == 255)
        index = glyphs.size();  // blank
      else
        out.named[b] = false;
    }
    if (index < glyphs.size()) out.glyphs[b] = glyphs[index];
  }
  return out;
}

// One glyph's rows scaled to 16 (nearest row), keeping the leftmost 8 pixels.
std::array<uint8_t, 16> Rows16(const std::string& d, size_t at, int height, int bytesPerRow) {
  std::array<uint8_t, 16> rows{};
  for (int r = 0; r < 16; ++r) {
    const int src = r * height / 16;
    rows[r] = static_cast<uint8_t>(d[at + static_cast<size_t>(src * bytesPerRow)]);
  }
  return rows;
}

constexpr uint32_t kLargestCell = 256;  // pixels, a PSF2 glyph's width or height

std::optional<ParsedFont> ParsePsf(const std::string& d) {
  std::vector<std::array<uint8_t, 16>> glyphs;
  std::map<char32_t, size_t> unicode;
  if (d.size() >= 4 && static_cast<uint8_t>(d[0]) == 0x36 && static_cast<uint8_t>(d[1]) == 0x04) {
    const int mode = static_cast<uint8_t>(d[2]);
    const int height = static_cast<uint8_t>(d[3]);
    const size_t count = (mode & 1) ? 512 : 256;
    if (height == 0 || d.size() < 4 + count * height) return std::nullopt;
    for (size_t g = 0; g < count; ++g) glyphs.push_back(Rows16(d, 4 + g * height, height, 1));
    if (mode & 6) {  // a Unicode table of 16-bit entries, 0xFFFF ends a glyph's list
      size_t g = 0;
      bool inSequence = false;
      for (size_t i = 4 + count * height; i + 1 < d.size() && g < count; i += 2) {
        const unsigned v = static_cast<uint8_t>(d[i]) | static_cast<uint8_t>(d[i + 1]) << 8;
        if (v == 0xFFFF)
          ++g, inSequence = false;
        else if (v == 0xFFFE)
          inSequence = true;
        else if (!inSequence)
          unicode.emplace(v, g);
      }
    }
    return PickGlyphs(glyphs, unicode, height);
  }
  if (d.size() >= 32 && U32(d, 0) == 0x864AB572u) {
    const uint32_t headerSize = U32(d, 8), flags = U32(d, 12), count = U32(d, 16);
    const uint32_t charSize = U32(d, 20), height = U32(d, 24), width = U32(d, 28);
    // Console fonts are far smaller; larger sizes are no font this reads, and would overflow
    // the sums below.
    if (width > kLargestCell || height > kLargestCell) return std::nullopt;
    const int bytesPerRow = static_cast<int>((width + 7) / 8);
    // A glyph of no width takes no bytes: any count would fit the file.
    if (width == 0 || height == 0 || count == 0 || charSize < height * bytesPerRow ||
        d.size() < headerSize + static_cast<size_t>(count) * charSize) {
      return std::nullopt;
    }
    for (uint32_t g = 0; g < count; ++g) {
      glyphs.push_back(Rows16(d, headerSize + g * charSize, static_cast<int>(height), bytesPerRow));
    }
    if (flags & 1) {  // UTF-8 lists, 0xFF ends a glyph's list, 0xFE starts sequences
      size_t g = 0;
      bool inSequence = false;
      for (size_t i = headerSize + static_cast<size_t>(count) * charSize;
           i < d.size() && g < count;) {
        const auto c = static_cast<uint8_t>(d[i]);
        if (c == 0xFF)
          ++g, ++i, inSequence = false;
        else if (c == 0xFE)
          inSequence = true, ++i;
        else {
          const char32_t cp = NextUtf8(d, i, d.size());
          if (!inSequence) unicode.emplace(cp, g);
        }
      }
    }
    return PickGlyphs(glyphs, unicode, static_cast<int>(height));
  }
  return std::nullopt;
}

// unifont.hex: "XXXX:" and 32 hex digits for an 8 x 16 glyph (wider glyphs are left out).
std::optional<Glyphs16> ParseHex(const std::string& d) {
  std::map<char32_t, std::array<uint8_t, 16>> byCode;
  std::map<char32_t, int> wanted;
  for (int b = 0; b < 256; ++b) wanted.emplace(cp437::Glyph(static_cast<uint8_t>(b)), b);
  size_t pos = 0;
  while (pos < d.size()) {
    size_t end = d.find('\n', pos);
    if (end == std::string::npos) end = d.size();
    const std::string line = d.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const char32_t cp =
        static_cast<char32_t>(std::strtoul(line.substr(0, colon).c_str(), nullptr, 16));
    std::string hex = line.substr(colon + 1);
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    if (hex.size() != 32 || !wanted.count(cp)) continue;
    std::array<uint8_t, 16> rows{};
    for (int r = 0; r < 16; ++r) {
      rows[r] = static_cast<uint8_t>(std::strtoul(hex.substr(r * 2, 2).c_str(), nullptr, 16));
    }
    byCode[cp] = rows;
  }
  if (byCode.empty()) return std::nullopt;
  Glyphs16 out{};
  for (int b = 0; b < 256; ++b) {
    auto it = byCode.find(cp437::Glyph(static_cast<uint8_t>(b)));
    if (it != byCode.end() && b != 0 && b != 255) out[b] = it->second;
  }
  return out;
}

}  // namespace

std::shared_ptr<BitmapFont> BitmapFont::FromFile(const FontFile& file) {
  const std::string& name = file.name;
  const bool hex = name.size() >= 4 && name.compare(name.size() - 4, 4, ".hex") == 0;
  std::optional<Glyphs16> glyphs;
  if (hex) {
    glyphs = ParseHex(file.bytes);
  } else if (const auto psf = ParsePsf(file.bytes)) {
    glyphs = psf->glyphs;
  }
  return glyphs ? std::make_shared<BitmapFont>(*glyphs) : nullptr;
}

bool BitmapFont::TakeSmallGlyphs(const FontFile& file) {
  const auto psf = ParsePsf(file.bytes);
  // Without a Unicode table the glyph order is unknown (an 8-row font is seldom code page 437).
  if (!psf || psf->height != 8 || !psf->hasTable) return false;
  // Read at 16 rows, every row of the 8-row font stands twice.
  for (int b = 0; b < 256; ++b) {
    if (!psf->named[b]) continue;
    for (int r = 0; r < 8; ++r) small8_[b][r] = psf->glyphs[b][2 * r];
  }
  return true;
}

BitmapFont::BitmapFont(const Glyphs16& glyphs16) : rows16_(glyphs16) {
  for (int b = 0; b < 256; ++b) {
    const auto& g = rows16_[b];
    // 14 rows: the 16-row cell without its top and bottom rows, which are blank in text glyphs
    // and only continue the lines of the box glyphs.
    for (int r = 0; r < 14; ++r) rows14_[b][r] = g[r + 1];
    // 8 rows: each pair of rows merged, so that no one-pixel stroke is lost.
    for (int r = 0; r < 8; ++r) rows8_[b][r] = static_cast<uint8_t>(g[2 * r] | g[2 * r + 1]);
  }
  small8_ = rows8_;
}

const uint8_t* BitmapFont::Glyph(int height, uint8_t byte) const {
  if (height == 14) return rows14_[byte].data();
  if (height == 8) return rows8_[byte].data();
  return rows16_[byte].data();
}

const uint8_t* BitmapFont::SmallGlyph(int height, uint8_t byte) const {
  if (height == 8) return small8_[byte].data();
  return Glyph(height, byte);
}

}  // namespace tav
