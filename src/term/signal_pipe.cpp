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

// The last resort's timer: a POSIX timer that raises a real-time signal of its own with a value
// only this process knows. The same signal sent from outside (kill, sigqueue) lacks that value
// and is an ending signal like any other.
int gTimerSignal = 0;
timer_t gTimer{};
bool gHaveTimer = false;
void* gTimerCookie = nullptr;
volatile sig_atomic_t gArmed = 0;

void ArmEndLimit() {
  if (!gHaveTimer) return;
  itimerspec limit{};
  limit.it_value.tv_sec = kEndLimitMs / 1000;
  limit.it_value.tv_nsec = static_cast<long>(kEndLimitMs % 1000) * 1000000L;
  gArmed = 1;
  timer_settime(gTimer, 0, &limit, nullptr);  // async-signal-safe
}

// The program did not end in time after an ending signal: only async-signal-safe calls here.
void EndLimitPassed() {
  const int fd = gRestoreFd;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &gModes);
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (gResetLength > 0 && poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
      [[maybe_unused]] const ssize_t n =
          write(STDOUT_FILENO, gResetBytes, static_cast<size_t>(gResetLength));
    }
  }
  _exit(128 + (gEndSignal != 0 ? gEndSignal : SIGTERM));
}

// A stop asked for (SIGTSTP, Ctrl-Z from a job-control shell): the terminal is given back as it
// was found, the process stops; when it goes on, the program's modes come back and the pipe tells
// the program to take its screen again. Only async-signal-safe calls here.
void OnStop(int) {
  const int saved = errno;
  const int fd = gRestoreFd;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n =
        write(STDOUT_FILENO, gResetBytes, static_cast<size_t>(gResetLength));
    tcsetattr(fd, TCSADRAIN, &gModes);
  }
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (fd >= 0 && gRestoreFd == fd) {
    tcsetattr(fd, TCSADRAIN, &gProgramModes);
    const unsigned char b = SIGCONT;
    [[maybe_unused]] const ssize_t n = write(gWrite, &b, 1);
  }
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
  return reinterpret_cast<void*>(value | 1);  // never null
}

}  // namespace

void Install() {
  if (gRead >= 0) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw ProgramEnd{1,
                     std::string("tavterm: cannot make the signal pipe: ") + std::strerror(errno)};
  }
  gRead = fds[0], gWrite = fds[1];
  std::vector<int> signals(std::begin(kSignals), std::end(kSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  gTimerSignal = SIGRTMAX;
  gTimerCookie = RandomCookie();
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sigfillset(&sa.sa_mask);  // one handler at a time
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  for (int sig : signals) sigaction(sig, &sa, nullptr);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigfillset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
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
      } else if (seen.endSignal == 0) {
        seen.endSignal = buf[i];
      }
    }
  }
  return seen;
}

void SetTerminalToRestore(int fd, const termios& modes, const termios& programModes,
                          const std::string& resetBytes) {
  gRestoreFd = -1;  // never half set up while a handler might look
  gModes = modes;
  gProgramModes = programModes;
  const size_t n = std::min(resetBytes.size(), sizeof gResetBytes);
  std::memcpy(gResetBytes, resetBytes.data(), n);
  gResetLength = static_cast<sig_atomic_t>(n);
  // The modes and bytes are in place before a handler can see the descriptor set.
  std::atomic_signal_fence(std::memory_order_release);
  gRestoreFd = fd;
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
