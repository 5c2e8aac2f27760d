// The real tavterm on a pseudo-terminal: the start-up title box as a terminal shows it, and the
// terminal given back as it was, whether a key or a signal ends the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

Program Tavterm() {
  return Program{{TAVTERM_BIN}, {}, 25, 80};
}

bool StartupShown(Terminal& t) {
  return t.WaitForText("Initializing ...");
}

// Answers the port question with Enter (COM1), waits for the terminal loop (after the board
// probe) and presses `keys` there; the program should then end by itself.
void AnswerPortAndPress(Terminal& t, std::string_view keys) {
  ASSERT_TRUE(t.WaitForText("> Input COM-Port (1...4): ?")) << t.ScreenText();
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("answer 'H'")) << t.ScreenText();
  t.Send(keys);
}

void ExpectModesRestored(const Terminal& t) {
  const termios now = t.Modes();
  const termios& before = t.ModesAtStart();
  EXPECT_TRUE(now.c_lflag & ECHO);
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
}

TEST(StartupE2E, TitleBoxGlyphsAndColours) {
  Terminal t(Tavterm());
  ASSERT_TRUE(StartupShown(t)) << t.ScreenText();

  const std::string title = "TAVTERM V.2.10  -  terminal and monitor for the TAV controller board";
  std::string h, d;
  for (int i = 0; i < 76; ++i) h += "─", d += "═";
  const int left = (76 - static_cast<int>(title.size())) / 2;  // 8 blanks split evenly
  EXPECT_EQ(t.RowText(1), " ┌" + h + "╖ ");
  EXPECT_EQ(t.RowText(2), " │" + std::string(left, ' ') + title +
                              std::string(76 - left - title.size(), ' ') + "║ ");
  EXPECT_EQ(t.RowText(3), " ╘" + d + "╝ ");
  EXPECT_EQ(t.RowText(4), std::string(80, ' '));
  EXPECT_EQ(t.RowText(6), "Initializing ..." + std::string(64, ' '));

  for (int row = 1; row <= 3; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool titleField = row == 2 && col >= 3 && col <= 78;
      EXPECT_EQ(t.Foreground(row, col), titleField ? 15 : 7) << row << "," << col;
      EXPECT_EQ(t.Background(row, col), 1) << row << "," << col;
    }
  }
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(t.Foreground(6, col), 7) << col;
    EXPECT_EQ(t.Background(6, col), 0) << col;
    EXPECT_EQ(t.Background(25, col), 0) << col;
  }
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{7, 1}));

  AnswerPortAndPress(t, "\x11");  // Ctrl-Q
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectModesRestored(t);
}

TEST(StartupE2E, EndingSignalsWhileWaitingRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    Terminal t(Tavterm());
    ASSERT_TRUE(StartupShown(t)) << t.ScreenText();
    t.Signal(sig);
    EXPECT_EQ(t.WaitExit(), 128 + sig) << sig;
    ExpectModesRestored(t);
  }
}

TEST(StartupE2E, EscAloneQuits) {
  Terminal t(Tavterm());
  ASSERT_TRUE(StartupShown(t)) << t.ScreenText();
  AnswerPortAndPress(t, "\x1b");
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectModesRestored(t);
}

// A locale without UTF-8: the frame comes from the terminal's line-drawing set (double lines as
// single ones), never as mojibake.
TEST(StartupE2E, NonUtf8LocaleDrawsTheFrameWithLineDrawingCharacters) {
  Program p = Tavterm();
  p.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
  Terminal t(p);
  ASSERT_TRUE(StartupShown(t)) << t.ScreenText();
  std::string h;
  for (int i = 0; i < 76; ++i) h += "─";
  EXPECT_EQ(t.RowText(1), " ┌" + h + "┐ ");
  EXPECT_TRUE(t.RowText(2).starts_with(" │    TAVTERM V.2.10  -  terminal")) << t.RowText(2);
  EXPECT_TRUE(t.RowText(2).ends_with("board    │ ")) << t.RowText(2);
  EXPECT_EQ(t.RowText(3), " └" + h + "┘ ");
  EXPECT_EQ(t.Background(1, 1), 1);
  AnswerPortAndPress(t, "\x1b");
  EXPECT_EQ(t.WaitExit(), 0);
}

// An 8-colour terminal: the bright title is bold light grey on blue.
TEST(StartupE2E, EightColourTerminalShowsBrightAsBold) {
  Program p = Tavterm();
  p.env = {{"TERM", "xterm"}};
  Terminal t(p);
  ASSERT_TRUE(StartupShown(t)) << t.ScreenText();
  EXPECT_EQ(t.Foreground(2, 10), 7);
  EXPECT_TRUE(t.Bold(2, 10));
  EXPECT_EQ(t.Background(2, 10), 1);
  EXPECT_EQ(t.Foreground(1, 10), 7);
  EXPECT_FALSE(t.Bold(1, 10));
  AnswerPortAndPress(t, "\x1b");
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(StartupE2E, SmallTerminalGetsANoticeUntilEnlarged) {
  Program p = Tavterm();
  p.rows = 20, p.cols = 79;
  Terminal t(p);
  ASSERT_TRUE(t.WaitForText("tavterm needs a terminal of at least 80 x 24; this one is 79 x 20"))
      << t.ScreenText();
  t.Resize(20, 40);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(2).starts_with("this one is 40 x 20"); }))
      << t.ScreenText();
  EXPECT_TRUE(t.RowText(1).starts_with("tavterm needs a terminal of at least 80"));
  t.Resize(24, 80);
  ASSERT_TRUE(t.WaitForText("Initializing ...")) << t.ScreenText();
  EXPECT_EQ(t.Background(2, 40), 1);
  AnswerPortAndPress(t, "\x1b");
  EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
}  // namespace tav::e2e
