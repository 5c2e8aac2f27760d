// The last resort of the signal pipe, in a child process that holds a pseudo-terminal in raw
// mode and never looks at the pipe (as a program stuck in a write would): an ending signal ends
// it after the limit with 128 + the signal and the terminal's modes back; the limit's own timer
// is never confused with the same signal sent from outside; a terminal given back in time stops
// the limit.
#include "term/signal_pipe.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace tav {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

void SleepMs(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0) {
  }
}

struct Ending {
  int status = -1;  // the exit status, 128 + n for a signal that killed it
  milliseconds took{0};
  bool modesBack = false;
};

// A child that installs the signal pipe, takes a pseudo-terminal raw with its old modes to be
// restored, tells the parent it is ready, and then sleeps without polling. `send` delivers the
// signal; with `restoredAfterMs` >= 0 the child gives the terminal back that long after it
// noticed the signal (through the pipe), then sleeps on and exits with 7.
Ending RunChild(const std::function<void(pid_t)>& send, int restoredAfterMs = -1) {
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios cooked{};
  tcgetattr(slave, &cooked);
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    signal_pipe::Install();
    signal_pipe::SetTerminalToRestore(slave, cooked, cooked, "");
    termios raw = cooked;
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    [[maybe_unused]] const ssize_t w = write(ready[1], "x", 1);
    if (restoredAfterMs >= 0) {
      while (signal_pipe::Drain().endSignal == 0) SleepMs(5);
      SleepMs(restoredAfterMs);
      signal_pipe::TerminalRestored();
      SleepMs(2 * signal_pipe::kEndLimitMs);
      _exit(7);
    }
    for (;;) SleepMs(1000);
  }
  close(ready[1]);
  char got = 0;
  EXPECT_EQ(read(ready[0], &got, 1), 1);
  close(ready[0]);
  const auto sent = steady_clock::now();
  send(child);
  int status = 0;
  // Well past the limit; a child still there is killed so that the test ends.
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 10) {
    if (waited > 10000) kill(child, SIGKILL);
    SleepMs(10);
  }
  Ending e;
  e.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - sent);
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  termios now{};
  tcgetattr(slave, &now);
  e.modesBack = (now.c_lflag & (ICANON | ECHO | ISIG)) == (cooked.c_lflag & (ICANON | ECHO | ISIG));
  close(slave);
  close(master);
  return e;
}

TEST(SignalPipe, EndingSignalNotObeyedEndsTheProgramAfterTheLimitWithTheTerminalBack) {
  struct Case {
    const char* what;
    int sig;
    bool queued;  // sent with sigqueue and a value of its own, as a forger would
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, false},
                        {"SIGQUIT", SIGQUIT, false},
                        {"SIGUSR1", SIGUSR1, false},
                        {"SIGALRM, the old limit's signal", SIGALRM, false},
                        {"the limit timer's own signal by kill", SIGRTMAX, false},
                        {"the limit timer's own signal by sigqueue", SIGRTMAX, true},
                        {"a real-time signal", SIGRTMIN + 1, false}};
  for (const Case& c : cases) {
    const Ending e = RunChild([&](pid_t child) {
      if (c.queued) {
        sigval value{};
        value.sival_int = 1;
        sigqueue(child, c.sig, value);
      } else {
        kill(child, c.sig);
      }
    });
    EXPECT_EQ(e.status, 128 + c.sig) << c.what;
    EXPECT_TRUE(e.modesBack) << c.what;
    // Not at once (the program has its time to end by itself), and not much later.
    EXPECT_GE(e.took.count(), signal_pipe::kEndLimitMs - 50) << c.what;
    EXPECT_LT(e.took.count(), 8000) << c.what;
  }
}

// A child forked from a process that installed the pipe already (as the other tests in this
// process may have) still gets its own last resort.
TEST(SignalPipe, AChildForkedAfterInstallHasItsOwnLimit) {
  signal_pipe::Install();
  const Ending e = RunChild([](pid_t child) { kill(child, SIGTERM); });
  EXPECT_EQ(e.status, 128 + SIGTERM);
  EXPECT_TRUE(e.modesBack);
  EXPECT_LT(e.took.count(), 8000);
}

TEST(SignalPipe, TerminalGivenBackInTimeStopsTheLimit) {
  const Ending e = RunChild([](pid_t child) { kill(child, SIGTERM); }, 100);
  EXPECT_EQ(e.status, 7);  // it ended by itself, long after the limit would have passed
}

}  // namespace
}  // namespace tav
