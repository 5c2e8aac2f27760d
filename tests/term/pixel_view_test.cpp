// The pixel view: the braille picture keeps thin lines and their colours, text rows stay text,
// the image protocols start with their introducers, and the choice of protocol.
#include "term/pixel_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <regex>
#include <string>
#include <vector>

#include "host/font_files.h"
#include "model/pixel_screen.h"
#include "session/veltool.h"
#include "term/chafa_library.h"

namespace tav {
namespace {

int LitDots(const std::vector<std::vector<SymbolCell>>& picture) {
  int dots = 0;
  for (const auto& row : picture)
    for (const SymbolCell& c : row)
      if (c.glyph >= 0x2800 && c.glyph <= 0x28FF) dots += __builtin_popcount(c.glyph - 0x2800);
  return dots;
}

TEST(SymbolPicture, OnePixelLinesSurviveTheReduction) {
  PixelScreen p(SystemFonts());
  p.Line(0, 211, 639, 211, 7);   // one pixel high, across the screen
  p.Line(333, 0, 333, 479, 14);  // one pixel wide, down the screen
  const auto picture = BuildSymbolPicture(p, 24, 80);
  ASSERT_EQ(picture.size(), 24u);
  ASSERT_EQ(picture[0].size(), 80u);
  // Row 211 lies in dot row 211 * 96 / 480 = 42: cell row 10, its third dot row.
  for (int c = 0; c < 80; ++c) {
    if (c == 41) continue;  // where the lines cross
    EXPECT_EQ(picture[10][c].glyph, char32_t(0x2800 | 0x04 | 0x20)) << c;
    EXPECT_EQ(picture[10][c].foreground, 7) << c;
  }
  // Column 333 is dot column 83, the right dot of cell 41.
  for (int r = 0; r < 24; ++r) {
    if (r == 10) continue;
    EXPECT_EQ(picture[r][41].glyph, char32_t(0x2800 | 0x08 | 0x10 | 0x20 | 0x80)) << r;
    EXPECT_EQ(picture[r][41].foreground, 14) << r;
  }
  EXPECT_EQ(LitDots(picture), 80 * 2 + 23 * 4 + 3);
}

TEST(SymbolPicture, CellColourIsTheMostFrequentLitColour) {
  PixelScreen p(SystemFonts());
  p.Line(0, 2, 7, 2, 7);     // 8 grey pixels
  p.Line(0, 10, 5, 13, 14);  // 6 yellow ones
  EXPECT_EQ(BuildSymbolPicture(p, 30, 80)[0][0].foreground, 7);
  p.Line(0, 12, 7, 12, 14);
  EXPECT_EQ(BuildSymbolPicture(p, 30, 80)[0][0].foreground, 14);
  EXPECT_EQ(BuildSymbolPicture(p, 30, 80)[0][1].glyph, U' ');
}

TEST(SymbolPicture, TextRowsAreShownAsText) {
  PixelScreen p(SystemFonts());
  DrawTitleBox(p, "4096 - Graphic Display - +512", 7, 0);
  p.Rectangle(44, 72, 300, 328, 7);
  p.Locate(24, 6);
  p.Print(Cp437("≡ Low: 0 "));
  const auto picture = BuildSymbolPicture(p, 24, 80);
  EXPECT_EQ(picture[0][1].glyph, U'┌');
  EXPECT_EQ(picture[1][1].glyph, U'│');
  EXPECT_EQ(picture[1][26].glyph, U'4');
  EXPECT_EQ(picture[1][26].foreground, 15);
  EXPECT_EQ(picture[2][78].glyph, U'╝');
  // Text row 24 (pixel rows 368-383) falls into picture row 18 of 24.
  EXPECT_EQ(picture[18][5].glyph, U'≡');
  EXPECT_EQ(picture[18][7].glyph, U'L');
  EXPECT_EQ(picture[19][7].glyph, U' ') << "no glyph pixels leak into the row below";
  EXPECT_NE(picture[16][5].glyph, U' ') << "the frame's bottom edge";
}

// A terminal's text rules (its strings, its colours, the glyphs of `locale`), the locale in
// force while the rig lives.
class TerminalRules {
 public:
  TerminalRules(const char* term, const char* locale) {
    old_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, locale);
    loaded_ = TerminalStrings::Load(term, -1, strings_);
    glyphs_ = MakeGlyphs(strings_);
    depth_ = strings_.colours > 0 ? colour::DepthFor(strings_.colours, strings_.pairs)
                                  : colour::Depth::kMono;
  }
  ~TerminalRules() { std::setlocale(LC_CTYPE, old_.c_str()); }
  bool Loaded() const { return loaded_; }
  TextRules Rules() const { return {&strings_, depth_, &glyphs_}; }
  const TerminalStrings& Strings() const { return strings_; }

 private:
  std::string old_;
  bool loaded_ = false;
  TerminalStrings strings_;
  GlyphTable glyphs_;
  colour::Depth depth_ = colour::Depth::kMono;
};

std::string MoveTo(const TerminalStrings& s, int row, int col) {
  std::string out;
  s.MoveTo(row, col, out);
  return out;
}

TEST(SymbolPicture, RenderedBytesDrawRowByRowInTheTerminalsOwnStrings) {
  const TerminalRules xterm("xterm-256color", "C.UTF-8");
  ASSERT_TRUE(xterm.Loaded());
  const TerminalStrings& s = xterm.Strings();
  PixelScreen p(SystemFonts());
  p.SetColour(14, 1);
  p.Print("Hi");
  const std::string out = RenderSymbols(p, 24, 80, xterm.Rules());
  EXPECT_EQ(out.rfind(s.sgr0 + s.rmacs, 0), 0u);
  EXPECT_NE(out.find(s.clear + MoveTo(s, 0, 0)), std::string::npos);
  // CGA yellow (14) is bright ANSI 3 (11), CGA blue (1) is ANSI 4.
  EXPECT_NE(out.find(s.foreground[11] + s.background[4] + "Hi"), std::string::npos);
  EXPECT_NE(out.find(MoveTo(s, 23, 0)), std::string::npos);
  EXPECT_EQ(out.find(MoveTo(s, 24, 0)), std::string::npos);
  // In a larger window the 80 x 30 picture stands in its middle, the text rows with it.
  const std::string wide = RenderSymbols(p, 50, 200, xterm.Rules());
  EXPECT_NE(wide.find(MoveTo(s, 10, 60) + s.sgr0 + s.foreground[11] + s.background[4] + "Hi"),
            std::string::npos);
  EXPECT_NE(wide.find(MoveTo(s, 39, 60)), std::string::npos);
  EXPECT_EQ(wide.find(MoveTo(s, 40, 60)), std::string::npos);
}

// The graph on terminals and locales without braille or colours: the locale's characters only
// (no UTF-8 where the character set is ASCII), the frame and the dots in the line-drawing set,
// ASCII where the terminal has none, and no colour where the terminal has none.
TEST(SymbolPicture, TheLocalesCharactersAndTheTerminalsColoursOnly) {
  PixelScreen p(SystemFonts());
  DrawTitleBox(p, "4096 - Graphic Display - +512", 7, 0);
  p.Line(0, 211, 639, 211, 14);
  p.Line(333, 0, 333, 479, 12);
  struct Case {
    const char* term;
    const char* locale;
    bool lineDrawing, colours;
  };
  for (const Case c : {Case{"xterm-256color", "C", true, true}, Case{"vt100", "C", true, false},
                       Case{"xterm-mono", "C", true, false}, Case{"dumb", "C", false, false}}) {
    const TerminalRules t(c.term, c.locale);
    if (!t.Loaded()) continue;
    const std::string out = RenderSymbols(p, 24, 80, t.Rules());
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char ch) { return ch & 0x80; }), 0)
        << c.term << ": bytes outside ASCII";
    const TerminalStrings& s = t.Strings();
    const bool drawsLines = !s.smacs.empty() && out.find(s.smacs) != std::string::npos;
    EXPECT_EQ(drawsLines, c.lineDrawing) << c.term;
    if (drawsLines) {
      EXPECT_GT(out.rfind(s.rmacs), out.rfind(s.smacs)) << c.term << " ends it";
    }
    EXPECT_EQ(std::regex_search(out, std::regex("\x1b\\[([0-9]+;)*(3|4|9|10)[0-9]m")), c.colours)
        << c.term;
    if (!c.lineDrawing) {
      EXPECT_NE(out.find("-----"), std::string::npos) << c.term << ": the line across in ASCII";
    }
  }
}

TEST(PixelImage, IntroducersOfSixelAndKitty) {
  PixelScreen p(SystemFonts());
  p.Line(0, 0, 639, 479, 14);
#ifdef TAV_HAVE_CHAFA
  // 640 x 480 at 1:1 in 640 x 624 pixels: centred down, 72 pixels above it (4 rows and 8 pixels).
  const std::string sixel = RenderPixels(Chafa(), p, PixelCapability::kSixel, 40, 80, 8, 16);
  const std::string body = sixel.substr(sixel.find("\x1b[5;1H") + 6);
  EXPECT_EQ(body.rfind("\x1bP", 0), 0u) << "DCS";
  EXPECT_NE(body.find("q\"1;1;640;488"), std::string::npos) << "8 pixels of margin on top";
  const std::string kitty = RenderPixels(Chafa(), p, PixelCapability::kKitty, 40, 80, 8, 16);
  const std::string kbody = kitty.substr(kitty.find("\x1b[5;1H") + 6);
  EXPECT_EQ(kbody.rfind("\x1b_G", 0), 0u) << "APC G";
  EXPECT_NE(kbody.find("s=640,v=496"), std::string::npos) << "whole cells";
  const std::string big = RenderPixels(Chafa(), p, PixelCapability::kKitty, 60, 128, 10, 20);
  EXPECT_NE(big.find("\x1b[6;1H"), std::string::npos);
  EXPECT_NE(big.find("s=1280,v=980"), std::string::npos) << "twice the size where it fits";
  // Reduced to the height: centred across, 72 pixels (8 columns) on its left.
  const std::string kittyAt80x25 = RenderPixels(Chafa(), p, PixelCapability::kKitty, 25, 80, 9, 18);
  EXPECT_NE(kittyAt80x25.find("\x1b[1;9H"), std::string::npos);
  EXPECT_NE(kittyAt80x25.find("s=576,v=432"), std::string::npos) << "0.9 in 720 x 432";
#else
  EXPECT_EQ(RenderPixels(Chafa(), p, PixelCapability::kSixel, 40, 100, 8, 16), "");
#endif
}

TEST(PixelView, SymbolsWhenChosen) {
  const TerminalRules xterm("xterm-256color", "C.UTF-8");
  PixelScreen p(SystemFonts());
  PixelView view(PixelCapability::kSymbols, -1);
  EXPECT_EQ(view.Render(p, 24, 80, xterm.Rules()), RenderSymbols(p, 24, 80, xterm.Rules()));
}

// Without libchafa at run time a kitty picture becomes the graph of a terminal without pixels;
// sixel is our own and does not need it.
TEST(PixelView, WithoutChafaKittyFallsBackToSymbolsAndSixelStays) {
  const TerminalRules xterm("xterm-256color", "C.UTF-8");
  PixelScreen p(SystemFonts());
  p.Line(0, 0, 639, 479, 14);
  p.Print("High:");
  auto none = []() -> const ChafaLibrary* { return nullptr; };
  EXPECT_EQ(PixelView(PixelCapability::kKitty, -1, none).Render(p, 24, 80, xterm.Rules()),
            RenderSymbols(p, 24, 80, xterm.Rules()));
  EXPECT_EQ(RenderPixels(nullptr, p, PixelCapability::kKitty, 40, 100, 8, 16), "");
  EXPECT_NE(PixelView(PixelCapability::kSixel, -1, none)
                .Render(p, 24, 80, xterm.Rules())
                .find("\x1bP0;1;0q"),
            std::string::npos);
}

// Where the tty reports no pixels (here there is no tty at all), the cell size the terminal
// answered at start-up holds, and without one 8 x 16.
TEST(PixelView, CellSizeFromTheStartUpAnswerWhereTheTtyHasNone) {
  const TerminalRules xterm("xterm-256color", "C.UTF-8");
  PixelScreen p(SystemFonts());
  p.Line(0, 0, 639, 479, 14);
  auto none = []() -> const ChafaLibrary* { return nullptr; };
#ifdef TAV_HAVE_CHAFA
  EXPECT_NE(PixelView(PixelCapability::kSixel, -1, none, {10, 20})
                .Render(p, 25, 80, xterm.Rules())
                .find("\"1;1;640;480"),
            std::string::npos)
      << "800 x 480 usable";
  EXPECT_NE(PixelView(PixelCapability::kSixel, -1, none)
                .Render(p, 25, 80, xterm.Rules())
                .find("\"1;1;512;384"),
            std::string::npos)
      << "640 x 384 usable";
#endif
}

TEST(CellSizeAnswer, HeightThenWidth) {
  struct Case {
    const char* answer;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"\x1b[6;18;9t\x1b[?62;4c", 9, 18},
      {"\x1b[?62;4c\x1b[6;13;6t", 6, 13},
      {"\x1b[?62;4c", 0, 0},
      {"\x1b[6;0;9t", 0, 0},
      {"\x1b[6;18t", 0, 0},
  };
  for (const Case& c : cases) {
    const CellSize got = CellSizeAnswer(c.answer);
    EXPECT_EQ(got.width, c.width) << c.answer + 1;
    EXPECT_EQ(got.height, c.height) << c.answer + 1;
  }
}

TEST(ChafaLibrary, NullAndTheReasonWhenItCannotBeLoaded) {
  std::string error;
  EXPECT_EQ(OpenChafaLibrary("libtav-no-such-chafa.so.0", error), nullptr);
#ifdef TAV_HAVE_CHAFA
  EXPECT_NE(error.find("libtav-no-such-chafa.so.0"), std::string::npos) << error;
  // A library that loads but is not chafa: the first function missing is named.
  EXPECT_EQ(OpenChafaLibrary("libz.so.1", error), nullptr);
  EXPECT_EQ(error, "libz.so.1: no chafa_term_db_get_default in it");
  EXPECT_NE(Chafa(), nullptr) << "the installed libchafa";
  EXPECT_EQ(Chafa(), Chafa()) << "loaded once";
#else
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Chafa(), nullptr);
#endif
}

// chafa's reading of an environment, asked in a child process.
TEST(ChafaLibrary, TerminalHintsFromAChild) {
  struct Case {
    const char* soname;
    std::vector<std::string> env;
    ChafaTerminalHints want;
  };
  const std::vector<Case> cases = {
      {"libtav-no-such-chafa.so.0", {"TERM=xterm-kitty"}, {false, false, false}},
#ifdef TAV_HAVE_CHAFA
      {kChafaSoname, {"TERM=xterm-kitty"}, {true, true, false}},
      {kChafaSoname, {"TERM=mlterm"}, {true, false, true}},
      {kChafaSoname, {"TERM=xterm-256color"}, {true, false, false}},
#endif
  };
  for (const Case& c : cases) {
    std::vector<std::string> strings = c.env;
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const ChafaTerminalHints got = AskChafaAboutTerminal(c.soname, envp.data());
    EXPECT_EQ(got.loaded, c.want.loaded) << c.soname << " " << c.env[0];
    EXPECT_EQ(got.kitty, c.want.kitty) << c.soname << " " << c.env[0];
    EXPECT_EQ(got.sixel, c.want.sixel) << c.soname << " " << c.env[0];
  }
}

TEST(Da1, AttributeFourIsSixel) {
  EXPECT_TRUE(Da1HasSixel("\x1b[?63;1;2;4;6;9;15;22c"));
  EXPECT_TRUE(Da1HasSixel("\x1b[?4c"));
  EXPECT_FALSE(Da1HasSixel("\x1b[?62;22c"));
  EXPECT_FALSE(Da1HasSixel("\x1b[?64;1;2;6;9;15;18;21;22c"));
  EXPECT_FALSE(Da1HasSixel(""));
}

TEST(ChoosePixelCapability, OverrideAndDetection) {
  EXPECT_EQ(ChoosePixelCapability(true, true, true, "symbols"), PixelCapability::kSymbols);
  EXPECT_EQ(ChoosePixelCapability(false, false, false, nullptr), PixelCapability::kSymbols);
#ifdef TAV_HAVE_CHAFA
  EXPECT_EQ(ChoosePixelCapability(true, false, false, nullptr), PixelCapability::kKitty);
  EXPECT_EQ(ChoosePixelCapability(false, false, true, nullptr), PixelCapability::kSixel);
  EXPECT_EQ(ChoosePixelCapability(false, true, false, nullptr), PixelCapability::kSixel);
  EXPECT_EQ(ChoosePixelCapability(false, false, false, "pixels"), PixelCapability::kSixel);
#else
  EXPECT_EQ(ChoosePixelCapability(true, false, false, "pixels"), PixelCapability::kSymbols);
#endif
}

}  // namespace
}  // namespace tav
