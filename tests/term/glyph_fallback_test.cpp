// The stand-ins for glyphs a terminal's character set cannot show.
#include "term/glyph_fallback.h"

#include <gtest/gtest.h>

#include "model/cp437.h"

namespace tav {
namespace {

// The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
TEST(GlyphFallback, EveryByteHasAPrintableAsciiStandIn) {
  for (int b = 0; b < 256; ++b) {
    const char c = AsciiFallback(static_cast<uint8_t>(b));
    EXPECT_GE(c, 0x20) << b;
    EXPECT_LE(c, 0x7E) << b;
  }
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(AsciiFallback(static_cast<uint8_t>(b)), b);
}

TEST(GlyphFallback, StandInsLookLikeTheGlyph) {
  const struct {
    const char* glyph;
    char ascii;
  } cases[] = {
      {"┌", '+'}, {"─", '-'}, {"╖", '+'}, {"│", '|'}, {"║", '|'}, {"╘", '+'},
      {"═", '='}, {"╝", '+'}, {"█", '#'}, {"░", '#'}, {"ä", 'a'}, {"Ö", 'O'},
      {"Ü", 'U'}, {"é", 'e'}, {"ñ", 'n'}, {"ß", 'B'}, {"°", 'o'}, {"±", '+'},
      {"→", '>'}, {"←", '<'}, {"↑", '^'}, {"↓", 'v'}, {"£", 'L'}, {"²", '2'},
  };
  for (const auto& c : cases) {
    const std::string b = Cp437(c.glyph);
    // Fatal, because the next check takes b[0] for the whole glyph.
    ASSERT_EQ(b.size(), 1u) << c.glyph;
    EXPECT_EQ(AsciiFallback(static_cast<uint8_t>(b[0])), c.ascii) << c.glyph;
  }
}

// Single, double and mixed line glyphs share one letter for each shape, so ┌ and ╔ both give 'l'.
TEST(GlyphFallback, LinesUseTheTerminalsLineDrawingSet) {
  const struct {
    const char* glyph;
    char letter;
  } cases[] = {
      {"┌", 'l'}, {"╔", 'l'}, {"┐", 'k'}, {"╖", 'k'}, {"└", 'm'}, {"╘", 'm'}, {"┘", 'j'},
      {"╝", 'j'}, {"─", 'q'}, {"═", 'q'}, {"│", 'x'}, {"║", 'x'}, {"├", 't'}, {"╣", 'u'},
      {"┬", 'w'}, {"╩", 'v'}, {"┼", 'n'}, {"█", '0'}, {"▒", 'a'}, {"°", 'f'},
  };
  for (const auto& c : cases) {
    const std::string b = Cp437(c.glyph);
    EXPECT_EQ(AcsLetter(static_cast<uint8_t>(b[0])), c.letter) << c.glyph;
  }
  EXPECT_EQ(AcsLetter('A'), 0);
  EXPECT_EQ(AcsLetter(0x84), 0);  // ä has no line-drawing stand-in
}

}  // namespace
}  // namespace tav
