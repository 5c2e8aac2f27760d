// The user's terminal given back whole: a stop from a job-control shell (bash in the test's own
// terminal), a resume in the background, an ending signal before the program took the terminal
// again, and a terminal that stopped reading (a stalled link) while a frame was being written.
// After each, the shell's `stty -g`, the screen, the mouse, the title and the pen are as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/vterm_harness.h"
#include "term/window_title.h"

namespace tav::e2e {
namespace {

constexpr std::string_view kTake = "\x1b[?1049h", kGiveBack = "\x1b[?1049l";

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The process is blocked in a write (the first field of /proc/PID/syscall is the call's number).
bool BlockedInWrite(pid_t pid) {
  const std::string call = FileBytes("/proc/" + std::to_string(pid) + "/syscall");
  return call.rfind(std::to_string(SYS_write) + " ", 0) == 0;
}

// A terminal that does not clear in colour, whose frames for a large window are large (every
// cell beyond 80 x 25 written black), with a title stack (as under tmux).
const std::vector<std::pair<std::string, std::string>> kNoErase = {
    {"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-test/default,1,0"}};

// Waits, without reading the terminal, until the program is blocked writing to it.
bool WaitUntilStalled(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (BlockedInWrite(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Every take of the terminal was given back once: the alternate screen, the title stack, the
// mouse's reports.
void ExpectEachTakeGivenBackOnce(const Terminal& t) {
  const std::string& out = t.Output();
  EXPECT_GE(Count(out, kTake), 1u);
  EXPECT_EQ(Count(out, kTake), Count(out, kGiveBack));
  EXPECT_EQ(Count(out, kSaveTitle), Count(out, kRestoreTitle));
  EXPECT_EQ(Count(out, kMouseOn), Count(out, kMouseOff));
  const size_t back = out.rfind(kGiveBack);
  ASSERT_NE(back, std::string::npos);
  EXPECT_EQ(out.find(kTake, back), std::string::npos);
}

// Text written after the program is in the terminal's own colours (the pen was given back).
void ExpectDefaultPen(Terminal& t, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    const size_t at = t.RowText(row).find(text);
    if (at == std::string::npos) continue;
    EXPECT_EQ(t.Foreground(row, static_cast<int>(at) + 1), -1) << t.ScreenText();
    EXPECT_EQ(t.Background(row, static_cast<int>(at) + 1), -1) << t.ScreenText();
    return;
  }
  ADD_FAILURE() << text << " not shown:\n" << t.ScreenText();
}

// bash with job control in the test's terminal; tavterm started from it on a tavsim.
class JobShell {
 public:
  explicit JobShell(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    Program p = TavtermOn(sim_.Link());
    command_ = p.argv[0];
    p.env.push_back({"PS1", "shell$ "});
    p.env.insert(p.env.end(), env.begin(), env.end());
    p.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
    t_ = std::make_unique<Terminal>(p);
  }
  Terminal& t() { return *t_; }
  const std::string& Before() const { return before_; }

  // The shell's terminal modes as `stty -g` prints them, run as a command of its own.
  std::string Stty() {
    const std::string file = sim_.Dir() + "/stty" + std::to_string(++files_);
    t_->Send("stty -g >" + file + "\r");
    t_->WaitUntil([&] { return FileBytes(file).find('\n') != std::string::npos; });
    return FileBytes(file);
  }
  // Notes the shell's modes (Before), starts tavterm and waits for the session; its pid.
  pid_t StartTavterm() {
    if (!t_->WaitForText("shell$ ")) return -1;
    before_ = Stty();
    t_->Send(command_ + "\r");
    if (!AnswerPortQuestion(*t_) || !t_->WaitForText("TAV ready. Responded 'H'")) return -1;
    t_->Settle();
    return ChildOf(t_->Pid());
  }
  bool WaitForState(pid_t pid, char state) {
    return t_->WaitUntil([&] { return ProcessState(pid) == state; });
  }
  // Quits the session with ESC and waits for the shell's prompt after it.
  void Quit(pid_t pid) {
    t_->Send("\x1b");
    ASSERT_TRUE(t_->WaitForText("Program termination on user request")) << t_->ScreenText();
    ASSERT_TRUE(WaitForState(pid, '?')) << t_->ScreenText();
    t_->Settle();
  }

 private:
  Simulator sim_{{"--no-pacing"}};
  std::string command_, before_;
  std::unique_ptr<Terminal> t_;
  int files_ = 0;
};

// A stopped tavterm resumed in the background (bg; SIGCONT alone) touches nothing of the
// terminal and stops again; only fg brings it back, with its screen whole.
class BackgroundResume : public testing::TestWithParam<const char*> {};

TEST_P(BackgroundResume, TouchesNothingUntilTheForeground) {
  JobShell sh;
  Terminal& t = sh.t();
  const pid_t tavterm = sh.StartTavterm();
  ASSERT_GT(tavterm, 0) << t.ScreenText();
  const std::string screen = t.ScreenText();
  ASSERT_EQ(kill(tavterm, SIGTSTP), 0);
  ASSERT_TRUE(t.WaitForText("Stopped")) << t.ScreenText();
  ASSERT_TRUE(sh.WaitForState(tavterm, 'T'));
  const size_t resumed = t.Output().size();
  t.Send(std::string(GetParam()) + "\r");
  t.Settle(300, 1500);
  EXPECT_TRUE(sh.WaitForState(tavterm, 'T')) << "a background tavterm ran on";
  EXPECT_EQ(sh.Stty(), sh.Before());
  const std::string meanwhile = t.Output().substr(resumed);
  EXPECT_EQ(meanwhile.find(kTake), std::string::npos);
  EXPECT_EQ(meanwhile.find(kMouseOn), std::string::npos);
  EXPECT_EQ(meanwhile.find(kSaveTitle), std::string::npos);

  t.Send("fg\r");
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText() == screen; })) << t.ScreenText();
  t.Send("AList,1.");
  EXPECT_TRUE(t.WaitForText("AList,1.Ver")) << t.ScreenText();
  sh.Quit(tavterm);
  EXPECT_EQ(sh.Stty(), sh.Before());
  ExpectEachTakeGivenBackOnce(t);
}

INSTANTIATE_TEST_SUITE_P(GiveBackE2E, BackgroundResume, testing::Values("bg", "kill -CONT %1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Bg") : std::string("Cont");
                         });

// An ending signal while stopped, before the terminal was taken again: the program ends, and
// what the stop gave back is not given back a second time (the user's title stays the one
// before tavterm, the screen is the shell's).
struct EndWhileStopped {
  const char* name;
  std::vector<std::string> commands;  // %P is tavterm's pid
};

void PrintTo(const EndWhileStopped& c, std::ostream* os) {
  *os << c.name;
}

class EndingWhileStopped : public testing::TestWithParam<EndWhileStopped> {};

TEST_P(EndingWhileStopped, GivesTheTerminalBackOnce) {
  JobShell sh;
  Terminal& t = sh.t();
  const pid_t tavterm = sh.StartTavterm();
  ASSERT_GT(tavterm, 0) << t.ScreenText();
  ASSERT_EQ(kill(tavterm, SIGTSTP), 0);
  ASSERT_TRUE(sh.WaitForState(tavterm, 'T'));
  for (std::string command : GetParam().commands) {
    if (const size_t at = command.find("%P"); at != std::string::npos) {
      command.replace(at, 2, std::to_string(tavterm));
    }
    t.Send(command + "\r");
    t.Settle(200, 1000);
  }
  ASSERT_TRUE(sh.WaitForState(tavterm, '?')) << t.ScreenText();
  t.Settle();
  EXPECT_EQ(sh.Stty(), sh.Before());
  ExpectEachTakeGivenBackOnce(t);
}

INSTANTIATE_TEST_SUITE_P(GiveBackE2E, EndingWhileStopped,
                         testing::Values(EndWhileStopped{"KillJob", {"kill %1"}},
                                         EndWhileStopped{"HangUpThenFg", {"kill -HUP %P", "fg"}},
                                         EndWhileStopped{"IntThenBg", {"kill -INT %P", "bg"}}),
                         [](const testing::TestParamInfo<EndWhileStopped>& info) {
                           return std::string(info.param.name);
                         });

// The terminal stops reading while a large frame is being written (a 1000 x 300 window on a
// terminal that does not clear in colour): a stop then drops what the terminal has not read, and
// nothing of the frame lands on the shell's screen; fg draws the screen whole, and after the end
// the shell's modes and pen are its own.
TEST(GiveBackE2E, StopInAStalledFrameDropsTheFrame) {
  JobShell sh(kNoErase);
  Terminal& t = sh.t();
  const pid_t tavterm = sh.StartTavterm();
  ASSERT_GT(tavterm, 0) << t.ScreenText();
  const std::string screen = t.ScreenText();
  t.Resize(300, 1000);
  ASSERT_TRUE(WaitUntilStalled(tavterm));
  ASSERT_EQ(kill(tavterm, SIGTSTP), 0);
  ASSERT_TRUE(t.WaitForText("Stopped")) << "no stop";
  const std::string& out = t.Output();
  const size_t back = out.rfind(kGiveBack);
  ASSERT_NE(back, std::string::npos);
  const std::string after = out.substr(back);
  EXPECT_FALSE(std::regex_search(after, std::regex("\x1b\\[[0-9]+;[0-9]+H")))
      << "frame bytes after the give-back: " << after.size();
  t.Resize(25, 80);
  t.Send("fg\r");
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText() == screen; })) << t.ScreenText();
  sh.Quit(tavterm);
  EXPECT_EQ(sh.Stty(), sh.Before());
  t.Send("echo PEN-CHECK\r");
  ASSERT_TRUE(t.WaitForText("\nPEN-CHECK")) << t.ScreenText();
  ExpectDefaultPen(t, "PEN-CHECK");
  ExpectEachTakeGivenBackOnce(t);
}

// An ending signal while the program is blocked writing to a stalled terminal: the last resort
// drops the output the terminal has not read and gives it back whole (modes, the normal screen,
// the mouse's reports, the title).
class EndingSignalWhileStalled : public testing::TestWithParam<int> {};

TEST_P(EndingSignalWhileStalled, GivesTheTerminalBackWhole) {
  Simulator sim({"--no-pacing"});
  Program p = TavtermOn(sim.Link());
  p.env.insert(p.env.end(), kNoErase.begin(), kNoErase.end());
  Terminal t(p);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Settle();
  t.Resize(300, 1000);
  ASSERT_TRUE(WaitUntilStalled(t.Pid()));
  t.Signal(GetParam());
  // Not read until the program has ended by itself.
  for (int i = 0; i < 300 && ProcessState(t.Pid()) != 'Z'; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(t.WaitExit(), 128 + GetParam());
  ExpectModesRestored(t);
  ExpectEachTakeGivenBackOnce(t);
}

INSTANTIATE_TEST_SUITE_P(GiveBackE2E, EndingSignalWhileStalled, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? std::string("Term") : std::string("Int");
                         });

// Terminals whose sgr0 does not end the line-drawing set, in the C locale (the boxes drawn in
// line drawing): a frame that ends in a line-drawing cell (the board's banner of horizontal
// lines, after the session opened), then the small-terminal notice and the way out are text,
// not line drawing.
class LineDrawingEnded : public testing::TestWithParam<const char*> {};

TEST_P(LineDrawingEnded, BeforeTheNoticeAndAtTheWayOut) {
  Simulator sim({"--no-pacing", "--banner", "\\xC4\\xC4\\xC4", "--banner-delay-ms", "1500"});
  Program p = TavtermOn(sim.Link());
  p.env.insert(p.env.end(), {{"TERM", GetParam()}, {"LANG", "C"}, {"LC_ALL", "C"}});
  Terminal t(p);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] { return t.Output().ends_with("qqq"); }, 3000)) << t.ScreenText();
  t.Resize(20, 60);
  EXPECT_TRUE(t.WaitForText("tavterm needs a terminal of at least 80 x 24;")) << t.ScreenText();
  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitForText("TAV ready")) << t.ScreenText();
  t.Send("\x1b");
  EXPECT_EQ(t.WaitExit(5000), 0) << t.ScreenText();
  // Shifted out (SO, the line-drawing set) last: shifted in after it.
  const std::string& out = t.Output();
  EXPECT_GT(out.rfind('\x0f'), out.rfind('\x0e'));
}

INSTANTIATE_TEST_SUITE_P(GiveBackE2E, LineDrawingEnded,
                         testing::Values("xterm-mono", "xterm-color"),
                         [](const auto& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace tav::e2e
