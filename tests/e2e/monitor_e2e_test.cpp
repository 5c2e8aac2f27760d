// The monitor queries and the block views against tavsim, as a user's terminal shows them: the
// table view of Ctrl-D, the system block of Ctrl-S, the board's dump after Ctrl-V, the version
// and word-list keys, and the way back from the graph view.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

std::string Blank(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

std::string RightAligned(int value, int width) {
  const std::string digits = std::to_string(value);
  return Blank(width - static_cast<int>(digits.size())) + digits;
}

// tavsim's board memory from 4096 on: the sine, then from 4352 on the ramp.
int BoardByte(int address) {
  const int k = (address - 4096) % 256;
  if (address >= 4352) return k;
  return static_cast<int>(std::lround(128.0 + 127.0 * std::sin(2.0 * M_PI * k / 256.0)));
}

// One line of the table view: 16 values, the first in 4 columns and the others in 5.
std::string TableLine(int address) {
  std::string line;
  for (int c = 0; c < 16; ++c) line += RightAligned(BoardByte(address + c), c == 0 ? 4 : 5);
  return PaddedRow(line);
}

// The table view of the 256 bytes from `address` on, whole (the terminal may be mid-redraw).
bool TableShown(const Terminal& t, int address) {
  for (int r = 0; r < 16; ++r) {
    if (t.RowText(5 + r) != TableLine(address + 16 * r)) return false;
  }
  return true;
}

// The row (9 to 24) that starts with `text`, or 0.
int RowStartingWith(const Terminal& t, const std::string& text) {
  for (int row = 9; row <= 24; ++row) {
    if (t.RowText(row).starts_with(text)) return row;
  }
  return 0;
}

void ExpectBlankRows(const Terminal& t, int from, int to) {
  for (int row = from; row <= to; ++row) EXPECT_EQ(t.RowText(row), Blank(80)) << row;
}

class MonitorE2E : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenSession(t)) << t.ScreenText(); }

  Simulator sim{{"--no-pacing"}};
  Terminal t{TavtermOn(sim.Link())};
};

TEST_F(MonitorE2E, CtrlDShowsBothTablesThenTheSessionAsItWas) {
  t.Send("\x04");
  ASSERT_TRUE(t.WaitForText("Start address: ")) << t.ScreenText();
  t.Send("4096\r");

  ASSERT_TRUE(t.WaitUntil([&] { return TableShown(t, 4096); })) << t.ScreenText();
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_EQ(t.RowText(3), " │" + Blank(28) + "4096 - Table Display" + Blank(28) + "║ ");
  EXPECT_EQ(t.BackgroundRow(2), std::string(80, '4'));
  EXPECT_TRUE(t.RowText(5).starts_with(" 128  131  134  137  140  144  147")) << t.RowText(5);
  EXPECT_EQ(t.ForegroundRow(5), std::string(80, '7'));
  ExpectBlankRows(t, 21, 25);

  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return TableShown(t, 4352); })) << t.ScreenText();
  EXPECT_EQ(t.RowText(3), " │" + Blank(28) + "4352 - Table Display" + Blank(28) + "║ ");
  EXPECT_EQ(t.RowText(5), PaddedRow("   0    1    2    3    4    5    6    7    8    9   10   11   "
                                    "12   13   14   15"));

  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return HelpBoxShown(t); })) << t.ScreenText();
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  ExpectBlankRows(t, 9, 25);
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{9, 1}));
  // Neither key nor address reached the board: nothing comes back.
  t.Pump(200);
  ExpectBlankRows(t, 9, 25);
}

TEST_F(MonitorE2E, CtrlSShowsTheSystemBlock) {
  t.Send("\x13");
  ASSERT_TRUE(t.WaitForText("spare5   0    spare6   0    spare7   0")) << t.ScreenText();
  const int first = RowStartingWith(t, "SysVar 65280");
  ASSERT_GT(first, 0) << t.ScreenText();
  const std::vector<std::string> rows = {
      "SysVar 65280  MCFAdr 10240  IMode1     1  NMIVec   102  ILoopV 10304",
      "CTaddr 32768  CTbyte     0  CTpntr 32768  CTcntr     0  CEaddr  8448",
      "CEbyte     0  CEpntr  8448  CEcntr     0  CDaddr 32768  CDbyte     0",
      "CDpntr 32768  CEcntr     0  CUaddr  4096  CUbyte     0  CUpntr  4096",
      "CUcntr   512  CHaddr 65364  CHbyte     1  CHpntr 65364  CHcntr     0",
      "CMaddr 65344  CMbyte     5  CMpntr 65344  CMcntr     0  CAaddr 10496",
      "CAbyte     0  CApntr 10496  CAcntr     0  Param1     0  Param2     0",
      "Param3     0  Param4     0  HexChr    48  IQRSP  65024  IMode0     0",
      "spare1     0  spare2     0  spare3     0",
      "SysByt 65324  Prompt  62    CurCmd  72    OldCmd  85    Param0   0",
      "MonMod   1    CmdNbr   0    IQRSDC   0    spare1   0    spare2   0",
      "spare3   0    spare4   0    spare5   0    spare6   0    spare7   0",
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(t.RowText(first + static_cast<int>(i)), PaddedRow(rows[i])) << t.ScreenText();
  }
  // The two headings in 15, the items in 7.
  EXPECT_EQ(t.ForegroundRow(first).substr(0, 16), std::string(12, 'f') + "7777");
  EXPECT_EQ(t.ForegroundRow(first + 9).substr(0, 16), std::string(12, 'f') + "7777");
}

TEST_F(MonitorE2E, CtrlVShowsTheBoardsDumpThroughTheTerminal) {
  t.Send("\x16");
  ASSERT_TRUE(t.WaitForText("Dump start address: ")) << t.ScreenText();
  t.Send("4096\r");
  ASSERT_TRUE(t.WaitForText("   Number of bytes: ")) << t.ScreenText();
  t.Send("16\r");
  const std::string dump =
      "1000: 80 83 86 89 8C 90 93 96 99 9C 9F A2 A5 A8 AB AE  ................";
  ASSERT_TRUE(t.WaitForText(dump)) << t.ScreenText();

  const int prompt = RowStartingWith(t, "Dump start address: ");
  ASSERT_GT(prompt, 0);
  EXPECT_EQ(t.RowText(prompt), PaddedRow("Dump start address: 4096"));
  EXPECT_EQ(t.RowText(prompt + 1), PaddedRow("   Number of bytes: 16"));
  EXPECT_EQ(t.ForegroundRow(prompt).substr(0, 20), std::string(20, '3'));
  EXPECT_EQ(t.RowText(prompt + 2), Blank(80));
  EXPECT_EQ(t.RowText(prompt + 3), PaddedRow(dump));
  EXPECT_EQ(t.ForegroundRow(prompt + 3), std::string(80, '7'));
}

// The version keys: the board's answers, through the terminal loop for Ctrl-U and read by the
// command for Ctrl-P; the word list wrapped at blanks, its last blank and comma given way to ".".
TEST_F(MonitorE2E, VersionAndWordListKeys) {
  t.Send("\x15");  // ^U: WhoWho, then "H." brings the monitor's banner too
  ASSERT_TRUE(t.WaitUntil([&] { return RowStartingWith(t, "TAV-BIOS 2.0 ready") > 0; }))
      << t.ScreenText();
  const int who = RowStartingWith(t, "TAV-BIOS V2.0 (tavsim)");
  ASSERT_GT(who, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(who + 1), PaddedRow("TAV-BIOS 2.0 ready"));

  t.Send("\x10");  // ^P
  ASSERT_TRUE(t.WaitForText("TAV-BIOS Ext-A V2.03 (tavsim)")) << t.ScreenText();
  EXPECT_EQ(t.RowText(who + 2), PaddedRow("TAV-BIOS Ext-A V2.03 (tavsim)"));
  EXPECT_EQ(t.ForegroundRow(who + 2), std::string(80, '7'));

  t.Send("\x17");  // ^W
  ASSERT_TRUE(t.WaitForText("Calc, Stack, Regs, Step, Trace, Break, Reset, Warm, Cold, Boot."))
      << t.ScreenText();
  const int heading = RowStartingWith(t, "Defined Names for extended-A command:");
  ASSERT_EQ(heading, who + 4) << t.ScreenText();  // after an empty line
  EXPECT_EQ(t.ForegroundRow(heading).substr(0, 37), std::string(37, '3'));
  const std::vector<std::string> words = {
      "Ver, List, Dump, Fill, Move, Find, Comp, Peek, Poke, Go, Load, Save, Baud, ",
      "Echo, Time, Date, Help, Port, In, Out, Bit, Set, Clr, Tst, ADC, DAC, PWM, ",
      "Freq, Count, Timer, Wait, Beep, Led, Key, Disp, Cls, Text, Hex, Dec, Bin, ",
      "Calc, Stack, Regs, Step, Trace, Break, Reset, Warm, Cold, Boot.",
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const int row = heading + 1 + static_cast<int>(i);
    EXPECT_EQ(t.RowText(row), PaddedRow(words[i])) << row;
    EXPECT_EQ(t.ForegroundRow(row), std::string(80, '7')) << row;
  }
}

// The graph view and back, from either state of the help box.
class GraphAndBack : public MonitorE2E, public testing::WithParamInterface<bool> {};

TEST_P(GraphAndBack, AKeyReturnsWithTheHelpBoxAsItWas) {
  const bool helpShown = GetParam();
  if (!helpShown) {
    t.Send("\x7f");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(2) == Blank(80); })) << t.ScreenText();
  }
  t.Send("\x07");
  ASSERT_TRUE(t.WaitForText("Start address: ")) << t.ScreenText();
  t.Send("4096\r");
  ASSERT_TRUE(t.WaitForText("4096 - Graphic Display")) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("≡ High:")) << t.ScreenText();

  const size_t mark = t.Output().size();
  t.Send("x");
  const int area = helpShown ? 9 : 2;
  ASSERT_TRUE(t.WaitUntil([&] {
    bool blank = true;
    for (int row = area; row <= 25; ++row) blank = blank && t.RowText(row) == Blank(80);
    return blank && t.RowText(1) == IdleStatusLine() && HelpBoxShown(t) == helpShown &&
           t.Cursor() == std::pair<int, int>{area, 1};
  })) << t.ScreenText();
  // Text mode comes back cleared: the screen from before the graph is never shown again.
  EXPECT_EQ(t.Output().find("Start address", mark), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(MonitorE2E, GraphAndBack, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "HelpShown" : "HelpHidden";
                         });

bool HasImage(const std::string& output) {
  return output.find("\x1bP") != std::string::npos || output.find("\x1b_G") != std::string::npos;
}

// The graph view of 4096 in a fresh session with `env` on top, once it is drawn (as an image or
// in symbols): the screen and everything the program wrote until then.
std::pair<std::string, std::string> GraphScreen(
    const std::vector<std::pair<std::string, std::string>>& env) {
  Simulator sim{{"--no-pacing"}};
  Program program = TavtermOn(sim.Link());
  program.env.insert(program.env.end(), env.begin(), env.end());
  Terminal t{program};
  if (!OpenSession(t)) return {"no session: " + t.ScreenText(), ""};
  t.Send("\x07");
  if (!t.WaitForText("Start address: ")) return {"no question: " + t.ScreenText(), ""};
  t.Send("4096\r");
  t.WaitUntil(
      [&] { return HasImage(t.Output()) || t.ScreenText().find(" High:") != std::string::npos; });
  return {t.ScreenText(), t.Output()};
}

#ifdef TAV_HAVE_CHAFA
// The pixels override gives a sixel picture, and that needs no libchafa: a libchafa that cannot
// be loaded (here a file that is no library, found first on the search path) changes nothing.
TEST(GraphPixelsE2E, PixelsOverrideDrawsASixelPictureWithOrWithoutLibchafa) {
  char dir[] = "/tmp/tav-nochafa-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/libchafa.so.0") << "not a library\n";
  const auto [screen, output] =
      GraphScreen({{"TAVTERM_GRAPHICS", "pixels"}, {"LD_LIBRARY_PATH", dir}});
  std::filesystem::remove_all(dir);
  EXPECT_NE(output.find("\x1bP0;1;0q"), std::string::npos) << screen;
  const auto [withChafa, withChafaOutput] = GraphScreen({{"TAVTERM_GRAPHICS", "pixels"}});
  EXPECT_NE(withChafaOutput.find("\x1bP0;1;0q"), std::string::npos) << withChafa;
}
#endif

// Where the terminal has no pixels the graph comes in symbols, with the statistics as text.
TEST(GraphPixelsE2E, SymbolsOverrideDrawsTheCharacterPicture) {
  const auto [screen, output] = GraphScreen({{"TAVTERM_GRAPHICS", "symbols"}});
  EXPECT_FALSE(HasImage(output));
  EXPECT_NE(screen.find("≡ High:"), std::string::npos) << screen;
  // Braille cells (U+2800-U+28FF, UTF-8 E2 A0-A3 ..) carry the frames and the data.
  bool braille = false;
  for (size_t i = 0; i + 1 < screen.size(); ++i)
    braille = braille || (screen[i] == '\xE2' && (screen[i + 1] & 0xFC) == ('\xA0' & 0xFC));
  EXPECT_TRUE(braille) << screen;
}

// The symbols follow the text screen's rules: in the C locale only ASCII goes out (the frames and
// dots in the terminal's line-drawing set), and a terminal without colours gets none.
class GraphSymbolsOn : public testing::TestWithParam<const char*> {};

TEST_P(GraphSymbolsOn, TheLocalesCharactersAndTheTerminalsColours) {
  const auto [screen, output] = GraphScreen(
      {{"TAVTERM_GRAPHICS", "symbols"}, {"TERM", GetParam()}, {"LANG", "C"}, {"LC_ALL", "C"}});
  EXPECT_NE(screen.find(" High:"), std::string::npos) << screen;
  EXPECT_EQ(std::count_if(output.begin(), output.end(), [](char c) { return c & 0x80; }), 0);
  const bool colours = std::string(GetParam()) == "xterm-256color";
  EXPECT_EQ(std::regex_search(output, std::regex("\x1b\\[([0-9]+;)*(3|4|9|10)[0-9]m")), colours);
  EXPECT_TRUE(output.find("\x1b(0") != std::string::npos ||
              output.find('\x0e') != std::string::npos)
      << "no line drawing";
}

INSTANTIATE_TEST_SUITE_P(GraphPixelsE2E, GraphSymbolsOn,
                         testing::Values("xterm-256color", "vt100", "xterm-mono"),
                         [](const auto& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace tav::e2e
