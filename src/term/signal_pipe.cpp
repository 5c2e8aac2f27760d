// The signal self-pipe: the handlers only write one byte, everything else happens in the waits;
// and the timer that ends the program if it has not ended soon after an ending signal.
#include "term/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "ports/failure.h"

namespace tav::signal_pipe {
namespace {

int gRead = -1;
int gWrite = -1;

// What the last resort restores; written before the handlers can see it, read only by them.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gRestoreFd = -1;
termios gModes{};
termios gProgramModes{};
char gResetBytes[256];
volatile sig_atomic_t gResetLength = 0;
char gTakeBytes[64];
volatile sig_atomic_t gTakeLength = 0;
// The stops so far; whether the last stop gave the terminal back for good (an ending signal came
// before it was taken again); whether the resume took the screen (wrote gTakeBytes).
volatile sig_atomic_t gStops = 0;
volatile sig_atomic_t gGivenBack = 0;
volatile sig_atomic_t gScreenTaken = 0;
// The signals whose default ends the program, as the handlers were installed.
sigset_t gEnding;
// How long the reset bytes wait for the terminal to take them; how often a resumed program in the
// background looks again whether it is in the foreground.
constexpr int kResetWaitMs = 100;
constexpr int kBackgroundLookMs = 100;

// The last resort's timer: a POSIX timer that raises a real-time signal of its own with a value
// only this process knows. The same signal sent from outside (kill, sigqueue) lacks that value
// and is an ending signal like any other.
int gTimerSignal = 0;
timer_t gTimer{};
bool gHaveTimer = false;
void* gTimerCookie = nullptr;
volatile sig_atomic_t gArmed = 0;
// The process that made the pipe and the timer: a child forked from it shares the pipe but has no
// timer (fork does not copy timers), so Install there makes both anew.
pid_t gInstalledIn = 0;

void ArmEndLimit() {
  if (!gHaveTimer) return;
  itimerspec limit{};
  limit.it_value.tv_sec = kEndLimitMs / 1000;
  limit.it_value.tv_nsec = static_cast<long>(kEndLimitMs % 1000) * 1000000L;
  gArmed = 1;
  timer_settime(gTimer, 0, &limit, nullptr);  // async-signal-safe
}

// A cancel (CAN), which ends an escape sequence that the flush cut off in its middle, so that the
// bytes after it are read as they are meant.
constexpr char kCancel = '\x18';

// Writes the bytes once the terminal takes them, waiting at most `waitMs` for it; returns
// whether they went out. Only async-signal-safe calls.
bool WriteBounded(const char* bytes, size_t length, int waitMs) {
  size_t done = 0;
  while (done < length) {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, waitMs) != 1 || (out.revents & POLLOUT) == 0) return false;
    const ssize_t n = write(STDOUT_FILENO, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Drops what the terminal has not yet read of the program's output (so that a frame it stalled
// in never lands after the screen is given back), then writes the reset bytes behind a cancel of
// whatever sequence the flush cut.
void FlushAndReset() {
  tcflush(STDOUT_FILENO, TCOFLUSH);
  char bytes[sizeof gResetBytes + 1];
  bytes[0] = kCancel;
  const auto length = static_cast<size_t>(gResetLength);
  std::memcpy(bytes + 1, gResetBytes, length);
  WriteBounded(bytes, length + 1, kResetWaitMs);
}

// Ends the program that did not end in time after an ending signal, its terminal restored first.
// Only async-signal-safe calls here.
void EndLimitPassed() {
  const int fd = gRestoreFd;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &gModes);
    FlushAndReset();
  }
  _exit(128 + (gEndSignal != 0 ? gEndSignal : SIGTERM));
}

// Returns whether an ending signal waits to be delivered (all of them are blocked in the stop's
// handler).
bool EndingSignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&gEnding, sig) == 1 && sigismember(&pending, sig) == 1) return true;
  }
  return false;
}

// Handles a stop (SIGTSTP, from a job-control shell or kill): gives the terminal back as it was
// found and stops the process. When the process goes on in the terminal's foreground, it sets the
// program's modes and screen again and tells the program through the pipe to draw it all again;
// in the background it touches nothing and stops again until it is brought to the foreground. An
// ending signal that came meanwhile leaves the terminal given back for good. Only async-signal-safe
// calls here.
void OnStop(int) {
  const int saved = errno;
  const int fd = gRestoreFd;
  std::atomic_signal_fence(std::memory_order_acquire);
  gStops = gStops + 1;  // the rest of a write to the terminal it interrupted is dropped
  if (fd >= 0) {
    gRestoreFd = -1;  // the last resort has nothing to give back while the terminal is the shell's
    gGivenBack = 1;
    tcsetattr(fd, TCSANOW, &gModes);
    FlushAndReset();
  }
  struct sigaction dfl {};
  struct sigaction ours {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  for (bool first = true;; first = false) {
    // A stop in an orphaned process group is dropped by the kernel: waiting then keeps the
    // program from spinning until it is in the foreground or told to end.
    if (!first) poll(nullptr, 0, kBackgroundLookMs);
    raise(SIGTSTP);  // stopped here until SIGCONT
    if (fd < 0 || gEndSignal != 0 || EndingSignalPending()) break;
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground == getpgrp()) {
      tcsetattr(fd, TCSANOW, &gProgramModes);
      gScreenTaken =
          WriteBounded(gTakeBytes, static_cast<size_t>(gTakeLength), kResetWaitMs) ? 1 : 0;
      gGivenBack = 0;
      std::atomic_signal_fence(std::memory_order_release);
      gRestoreFd = fd;
      const unsigned char b = SIGCONT;
      [[maybe_unused]] const ssize_t n = write(gWrite, &b, 1);
      break;
    }
    if (foreground < 0) break;  // the terminal is gone: the next read of it ends the program
  }
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved;
}

void OnSignal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  if (sig == gTimerSignal && info != nullptr && info->si_code == SI_TIMER &&
      info->si_value.sival_ptr == gTimerCookie) {
    if (gArmed != 0) EndLimitPassed();  // disarmed meanwhile: the terminal was given back
    errno = saved;
    return;
  }
  const unsigned char b = static_cast<unsigned char>(sig);
  // A full pipe already holds a wake-up; losing this byte loses nothing but a repeat.
  [[maybe_unused]] const ssize_t n = write(gWrite, &b, 1);
  // The last resort is for the running program, which holds the user's terminal.
  if (sig != SIGWINCH && gEndSignal == 0 && gRestoreFd >= 0) {
    gEndSignal = sig;
    ArmEndLimit();
  }
  errno = saved;
}

// Every signal whose default action ends the program (some with a core dump) and that does not
// come from a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT keep their
// default), then SIGWINCH. The real-time signals are added at Install. SIGCHLD, SIGCONT, SIGURG
// are ignored by default and stay so; SIGTTIN, SIGTTOU stop the program as usual, and SIGTSTP
// gives the terminal back around the stop (OnStop). SIGXFSZ is ignored: a write past the
// file-size limit then fails with EFBIG, which the program tells as a full disk.
constexpr int kSignals[] = {SIGWINCH, SIGTERM, SIGHUP,    SIGINT,  SIGQUIT,  SIGUSR1,
                            SIGUSR2,  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGPIPE,
                            SIGIO,    SIGPWR,  SIGSYS,    SIGTRAP, SIGSTKFLT};

void* RandomCookie() {
  uintptr_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    value = static_cast<uintptr_t>(now.tv_nsec) * 2654435761u ^ static_cast<uintptr_t>(getpid());
  }
  // The timer hands back a pointer-sized value: a number, never null, that no code dereferences.
  return reinterpret_cast<void*>(value | 1);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

void Install() {
  if (gRead >= 0 && gInstalledIn == getpid()) return;
  if (gRead >= 0) {
    close(gRead);
    close(gWrite);
    gRead = gWrite = -1;
    gEndSignal = 0;
    gArmed = 0;
  }
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw ProgramEnd{1,
                     std::string("tavterm: cannot make the signal pipe: ") + std::strerror(errno)};
  }
  gRead = fds[0], gWrite = fds[1];
  gInstalledIn = getpid();
  std::vector<int> signals(std::begin(kSignals), std::end(kSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  gTimerSignal = SIGRTMAX;
  gTimerCookie = RandomCookie();
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sigfillset(&sa.sa_mask);  // one handler at a time
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  sigemptyset(&gEnding);
  for (int sig : signals) {
    sigaction(sig, &sa, nullptr);
    if (sig != SIGWINCH) sigaddset(&gEnding, sig);
  }
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigfillset(&stop.sa_mask);
  // Not restarted: a write of a frame that the stop interrupted returns, and the rest of the frame
  // is dropped rather than written after the screen was given back.
  stop.sa_flags = 0;
  sigaction(SIGTSTP, &stop, nullptr);
  // Without the timer (no kernel timer to be had) only the last resort is missing: every wait
  // that polls still ends the program.
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = gTimerSignal;
  ev.sigev_value.sival_ptr = gTimerCookie;
  gHaveTimer = timer_create(CLOCK_MONOTONIC, &ev, &gTimer) == 0;
}

int ReadFd() {
  return gRead;
}

Seen Drain() {
  Seen seen;
  if (gRead < 0) return seen;
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = read(gRead, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == SIGWINCH) {
        seen.resized = true;
      } else if (buf[i] == SIGCONT) {
        seen.resumed = true;
        seen.screenTaken = gScreenTaken != 0;
      } else if (seen.endSignal == 0) {
        seen.endSignal = buf[i];
      }
    }
  }
  return seen;
}

void SetTerminalToRestore(int fd, const termios& modes, const termios& programModes,
                          const std::string& resetBytes, const std::string& takeBytes) {
  gRestoreFd = -1;  // never half set up while a handler might look
  gModes = modes;
  gProgramModes = programModes;
  const size_t n = std::min(resetBytes.size(), sizeof gResetBytes);
  // Both are bytes with their length beside them, never read as C strings.
  std::memcpy(gResetBytes, resetBytes.data(), n);  // NOLINT(bugprone-not-null-terminated-result)
  gResetLength = static_cast<sig_atomic_t>(n);
  const size_t take = std::min(takeBytes.size(), sizeof gTakeBytes);
  std::memcpy(gTakeBytes, takeBytes.data(), take);  // NOLINT(bugprone-not-null-terminated-result)
  gTakeLength = static_cast<sig_atomic_t>(take);
  // The modes and bytes are in place before a handler can see the descriptor set.
  std::atomic_signal_fence(std::memory_order_release);
  gRestoreFd = fd;
}

unsigned Stops() {
  return static_cast<unsigned>(gStops);
}

bool GivenBack() {
  return gGivenBack != 0;
}

void TerminalRestored() {
  gRestoreFd = -1;
  // What is left of the way out (the report, the exit) cannot wait on anything.
  gArmed = 0;
  if (gHaveTimer) {
    const itimerspec off{};
    timer_settime(gTimer, 0, &off, nullptr);
  }
}

}  // namespace tav::signal_pipe
