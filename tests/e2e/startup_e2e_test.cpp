// The real tavterm on a pseudo-terminal: the start-up title box as a terminal shows it while the
// port question waits, and the terminal given back as it was, whether the session ends with the
// quit key or a signal ends the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/vterm_harness.h"
#include "term/window_title.h"

namespace tav::e2e {
namespace {

const std::string kPortQuestion = "> Input COM-Port (1...4): ? ";

bool PortQuestionShown(Terminal& t) {
  return t.WaitForText(kPortQuestion);
}

// Answers the port question, waits for the session, and quits it with ESC alone: the quit
// screen's 2 seconds pass and the program ends with status 0.
void QuitTheSession(Terminal& t) {
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("TAV ready. Responded 'H'")) << t.ScreenText();
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitForText("Program termination on user request - TAV disconnected"))
      << t.ScreenText();
  EXPECT_EQ(t.WaitExit(5000), 0) << t.ScreenText();
}

TEST(StartupE2E, TitleBoxGlyphsAndColours) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();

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
  EXPECT_EQ(t.RowText(7), kPortQuestion + std::string(80 - kPortQuestion.size(), ' '));

  for (int row = 1; row <= 3; ++row) {
    const std::string fg = row == 2 ? "77" + std::string(76, 'f') + "77" : std::string(80, '7');
    EXPECT_EQ(t.ForegroundRow(row), fg) << row;
    EXPECT_EQ(t.BackgroundRow(row), std::string(80, '1')) << row;
  }
  for (int row : {6, 7, 25}) {
    EXPECT_EQ(t.ForegroundRow(row), std::string(80, '7')) << row;
    EXPECT_EQ(t.BackgroundRow(row), std::string(80, '0')) << row;
  }
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{7, 1 + static_cast<int>(kPortQuestion.size())}));

  QuitTheSession(t);
  ExpectModesRestored(t);
}

// Every signal whose default action ends the program, the real-time ones included (SIGRTMAX is
// also the signal of the last resort's own timer, which a signal from outside must not pass
// for); of the real-time ones the first two and the last two.
std::vector<int> EndingSignals() {
  return {SIGTERM,   SIGHUP,    SIGINT,   SIGQUIT,      SIGUSR1,      SIGUSR2, SIGALRM,
          SIGVTALRM, SIGPROF,   SIGXCPU,  SIGPIPE,      SIGIO,        SIGPWR,  SIGSYS,
          SIGTRAP,   SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX};
}

std::string SignalName(const testing::TestParamInfo<int>& info) {
  return "Signal" + std::to_string(info.param);
}

// The terminal is back as it was: its modes, and the normal screen after the last output that
// drew on the alternate one.
void ExpectTerminalBack(const Terminal& t, int sig) {
  ExpectModesRestored(t);
  const std::string& out = t.Output();
  const size_t back = out.rfind("\x1b[?1049l");
  EXPECT_NE(back, std::string::npos) << sig;
  EXPECT_EQ(out.find("\x1b[?1049h", back == std::string::npos ? 0 : back), std::string::npos)
      << sig;
}

// At the port question, before any port is open.
class EndingSignalWhileWaiting : public testing::TestWithParam<int> {};

TEST_P(EndingSignalWhileWaiting, RestoresTheTerminal) {
  Terminal t(TavtermOn("/nonexistent"));
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();
  t.Signal(GetParam());
  EXPECT_EQ(t.WaitExit(), 128 + GetParam());
  ExpectTerminalBack(t, GetParam());
}

INSTANTIATE_TEST_SUITE_P(StartupE2E, EndingSignalWhileWaiting, testing::ValuesIn(EndingSignals()),
                         SignalName);

// Signals that only tell leave the program running: SIGCHLD, SIGURG and SIGCONT are ignored, as
// by default, SIGWINCH redraws, and SIGXFSZ is ignored so that a write past the file-size limit
// fails as a full disk does.
TEST(StartupE2E, SignalsThatDoNotEndTheProgramLeaveItRunning) {
  Terminal t(TavtermOn("/nonexistent"));
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();
  for (int sig : {SIGCHLD, SIGURG, SIGCONT, SIGWINCH, SIGXFSZ}) t.Signal(sig);
  t.Settle(300, 1000);
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(t.WaitExit(200), -1);
  EXPECT_NE(t.ScreenText().find(kPortQuestion), std::string::npos) << t.ScreenText();
  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitExit(), 128 + SIGTERM);
  ExpectTerminalBack(t, SIGTERM);
}

// A signal in the running session, while the terminal loop waits for a key or a byte.
class EndingSignalInTheSession : public testing::TestWithParam<int> {};

TEST_P(EndingSignalInTheSession, RestoresTheTerminal) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("TAV ready. Responded 'H'")) << t.ScreenText();
  t.Signal(GetParam());
  EXPECT_EQ(t.WaitExit(), 128 + GetParam());
  ExpectTerminalBack(t, GetParam());
}

INSTANTIATE_TEST_SUITE_P(StartupE2E, EndingSignalInTheSession,
                         testing::Values(SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGRTMAX),
                         SignalName);

// A stop (SIGTSTP, as a job-control shell's suspend sends it) gives the terminal back as it was
// found while the program is stopped; when the shell brings it back (fg), it takes the screen
// again, draws all of it, and the session goes on.
TEST(StartupE2E, AStopGivesTheTerminalBackUntilTheShellBringsItBack) {
  Simulator sim({"--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.env.push_back({"PS1", "shell$ "});
  const std::string command = p.argv[0];
  p.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  Terminal t(p);
  ASSERT_TRUE(t.WaitForText("shell$ ")) << t.ScreenText();
  t.Send(command + "\r");
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("TAV ready. Responded 'H'")) << t.ScreenText();
  t.Settle();
  const std::string screen = t.ScreenText();
  const pid_t tavterm = ChildOf(t.Pid());
  ASSERT_GT(tavterm, 0);
  const size_t before = t.Output().size();
  ASSERT_EQ(kill(tavterm, SIGTSTP), 0);
  ASSERT_TRUE(t.WaitForText("Stopped")) << t.ScreenText();
  EXPECT_EQ(ProcessState(tavterm), 'T');
  const size_t left = t.Output().find("\x1b[?1049l", before);
  EXPECT_NE(left, std::string::npos) << "the normal screen was not given back";
  t.Send("fg\r");
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText() == screen; })) << t.ScreenText();
  EXPECT_NE(t.Output().find("\x1b[?1049h", left), std::string::npos);
  EXPECT_NE(t.Output().find(kMouseOn, left), std::string::npos) << "the mouse not asked again";
  EXPECT_NE(t.Output().find(kPasteOn, left), std::string::npos) << "paste not asked again";
  EXPECT_NE(t.Output().find(kOtherKeysOn, left), std::string::npos) << "keys not asked again";
  const std::string stopped = t.Output().substr(left, t.Output().find("\x1b[?1049h", left) - left);
  EXPECT_NE(stopped.find(kPasteOff), std::string::npos) << "paste not given back at the stop";
  EXPECT_NE(stopped.find(kOtherKeysOff), std::string::npos) << "keys not given back at the stop";
  t.Send("AList,1.");
  EXPECT_TRUE(t.WaitForText("AList,1.Ver")) << t.ScreenText();
}

// The terminal's answer to the identity question (DA1) cut after "ESC [" by a pause longer than
// the escape delay: it is still the answer, and never typed text at the port question.
TEST(StartupE2E, AnAnswerCutAfterItsEscapeIsNoTypedText) {
  Simulator sim({"--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.answers = false;
  Terminal t(p);
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();
  t.Send("\x1b[");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  t.Send("?62;4;22c");
  t.Settle(300, 1000);
  EXPECT_EQ(t.RowText(7), PaddedRow(kPortQuestion)) << t.ScreenText();
  QuitTheSession(t);
}

// The harness itself: a glyph whose bytes come in two reads is one glyph on its screen.
TEST(VtermHarness, AGlyphCutBetweenReadsIsOneGlyph) {
  Terminal t(
      Program{{"/bin/sh", "-c", "printf 'a\\342\\224'; sleep 0.3; printf '\\200b'; sleep 1"}});
  ASSERT_TRUE(t.WaitForText("a─b")) << t.ScreenText();
}

TEST(StartupE2E, EscAloneQuitsTheSession) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  QuitTheSession(t);
  ExpectModesRestored(t);
}

// ESC, then the rest of the Up key's sequence after a pause shorter than the escape delay (a
// slow link): the Up key, which goes to the board as the PC's 0 and 72 ('H', which the board
// answers), and the session goes on. The delay is 100 ms, or ESCDELAY's.
struct SplitCase {
  const char* name;
  const char* escDelay;  // nullptr: not set
  int splitMs;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitEscape : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitEscape, IsTheArrowKey) {
  const SplitCase& c = GetParam();
  Simulator sim({"--echo", "--no-pacing"});
  Program p = TavtermOn(sim.Link());
  if (c.escDelay) p.env.push_back({"ESCDELAY", c.escDelay});
  Terminal t(p);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  const auto sent = std::chrono::steady_clock::now();
  t.Send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(c.splitMs));
  t.Send("[A");
  const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - sent);
  if (!c.escDelay && gap.count() >= 95) {
    GTEST_SKIP() << "the test could not keep the pause under the delay: " << gap.count() << " ms";
  }
  // The local echo of the key's two bytes in 3, the board's echo of the 0 and its answer to 'H'.
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11) == PaddedRow(" H TAV-BIOS 2.0 ready"); }))
      << t.ScreenText();
  EXPECT_EQ(t.Foreground(11, 2), 3);
  EXPECT_EQ(t.Foreground(11, 4), 7);
  // A lone ESC still quits.
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitForText("Program termination on user request - TAV disconnected"))
      << t.ScreenText();
  EXPECT_EQ(t.WaitExit(5000), 0) << t.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(StartupE2E, SplitEscape,
                         testing::Values(SplitCase{"By60ms", nullptr, 60},
                                         SplitCase{"By300msUnderEscDelay1000", "1000", 300}),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           return std::string(info.param.name);
                         });

// ESC and '[' together and nothing more (a sequence that never ends): after the escape delay the
// '[' is a typed key and the ESC is dropped, so the session does not quit; the board gets "c[d".
TEST(StartupE2E, UnfinishedEscapeSequenceIsTypedWithoutTheEsc) {
  Simulator sim({"--echo", "--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.argv.push_back("--local-echo=off");  // only the board's echo: what it got
  Terminal t(p);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("c");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11) == PaddedRow("c"); })) << t.ScreenText();
  t.Send("\x1b[");
  t.Settle(400, 1000);  // well past the 100 ms delay
  t.Send("d");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11) == PaddedRow("c[d"); })) << t.ScreenText();
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(t.Output().find("Program termination on user request"), std::string::npos);
  // ESC alone still quits.
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitForText("Program termination on user request - TAV disconnected"))
      << t.ScreenText();
  EXPECT_EQ(t.WaitExit(5000), 0) << t.ScreenText();
  ExpectModesRestored(t);
}

// A locale without UTF-8: the frame comes from the terminal's line-drawing set (double lines as
// single ones), never as mojibake.
TEST(StartupE2E, NonUtf8LocaleDrawsTheFrameWithLineDrawingCharacters) {
  Simulator sim({"--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.env.push_back({"LANG", "C"});
  p.env.push_back({"LC_ALL", "C"});
  Terminal t(p);
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();
  std::string h;
  for (int i = 0; i < 76; ++i) h += "─";
  EXPECT_EQ(t.RowText(1), " ┌" + h + "┐ ");
  EXPECT_TRUE(t.RowText(2).starts_with(" │    TAVTERM V.2.10  -  terminal")) << t.RowText(2);
  EXPECT_TRUE(t.RowText(2).ends_with("board    │ ")) << t.RowText(2);
  EXPECT_EQ(t.RowText(3), " └" + h + "┘ ");
  EXPECT_EQ(t.Background(1, 1), 1);
  QuitTheSession(t);
}

// An 8-colour terminal: the bright title is bold light grey on blue.
TEST(StartupE2E, EightColourTerminalShowsBrightAsBold) {
  Simulator sim({"--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.env.push_back({"TERM", "xterm"});
  Terminal t(p);
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();
  EXPECT_EQ(t.Foreground(2, 10), 7);
  EXPECT_TRUE(t.Bold(2, 10));
  EXPECT_EQ(t.Background(2, 10), 1);
  EXPECT_EQ(t.Foreground(1, 10), 7);
  EXPECT_FALSE(t.Bold(1, 10));
  QuitTheSession(t);
}

TEST(StartupE2E, SmallTerminalGetsANoticeUntilEnlarged) {
  Simulator sim({"--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.rows = 20, p.cols = 79;
  Terminal t(p);
  ASSERT_TRUE(t.WaitForText("tavterm needs a terminal of at least 80 x 24; this one is 79 x 20"))
      << t.ScreenText();
  // Narrower, the notice wraps and stays whole.
  t.Resize(20, 40);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(2).starts_with("80 x 24; this one is 40 x 20"); }))
      << t.ScreenText();
  EXPECT_EQ(t.RowText(1), "tavterm needs a terminal of at least" + std::string(4, ' '));
  t.Resize(6, 10);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(4) == "has 10 x 6"; })) << t.ScreenText();
  EXPECT_EQ(t.RowText(1), "tavterm   ");
  EXPECT_EQ(t.RowText(2), "needs     ");
  EXPECT_EQ(t.RowText(3), "80 x 24,  ");
  t.Resize(24, 80);
  ASSERT_TRUE(PortQuestionShown(t)) << t.ScreenText();
  EXPECT_TRUE(t.RowText(6).starts_with("Initializing ...")) << t.ScreenText();
  EXPECT_EQ(t.Background(2, 40), 1);
  QuitTheSession(t);
}

}  // namespace
}  // namespace tav::e2e
