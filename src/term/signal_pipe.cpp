// The signal self-pipe: the handlers only write one byte, everything else happens in the waits.
#include "term/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tav::signal_pipe {
namespace {

int gRead = -1;
int gWrite = -1;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  // A full pipe already holds a wake-up; losing this byte loses nothing but a repeat.
  [[maybe_unused]] const ssize_t n = write(gWrite, &b, 1);
  errno = saved;
}

constexpr int kSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT};

}  // namespace

void Install() {
  if (gRead >= 0) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  gRead = fds[0], gWrite = fds[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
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

}  // namespace tav::signal_pipe
