// The signal self-pipe: the handlers only write one byte, everything else happens in the waits;
// and the timer that ends the program if it has not ended soon after an ending signal.
#include "term/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "ports/failure.h"

namespace tav::signal_pipe {
namespace {

int gRead = -1;
int gWrite = -1;

// What the last resort restores; written before the handlers can see it, read only by them.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gRestoreFd = -1;
termios gModes{};
char gResetBytes[256];
volatile sig_atomic_t gResetLength = 0;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  // A full pipe already holds a wake-up; losing this byte loses nothing but a repeat.
  [[maybe_unused]] const ssize_t n = write(gWrite, &b, 1);
  // The last resort is for the running program, which holds the user's terminal.
  if (sig != SIGWINCH && gEndSignal == 0 && gRestoreFd >= 0) {
    gEndSignal = sig;
    itimerval limit{};
    limit.it_value.tv_sec = kEndLimitMs / 1000;
    limit.it_value.tv_usec = (kEndLimitMs % 1000) * 1000;
    setitimer(ITIMER_REAL, &limit, nullptr);
  }
  errno = saved;
}

// The program did not end in time after an ending signal: only async-signal-safe calls here.
void OnEndLimit(int) {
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

constexpr int kSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT};

}  // namespace

void Install() {
  if (gRead >= 0) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw ProgramEnd{1,
                     std::string("tavterm: cannot make the signal pipe: ") + std::strerror(errno)};
  }
  gRead = fds[0], gWrite = fds[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);  // one handler at a time
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  struct sigaction limit {};
  limit.sa_handler = OnEndLimit;
  sigfillset(&limit.sa_mask);
  sigaction(SIGALRM, &limit, nullptr);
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
      } else if (seen.endSignal == 0) {
        seen.endSignal = buf[i];
      }
    }
  }
  return seen;
}

void SetTerminalToRestore(int fd, const termios& modes, const std::string& resetBytes) {
  gRestoreFd = -1;  // never half set up while a handler might look
  gModes = modes;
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
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
}

}  // namespace tav::signal_pipe
