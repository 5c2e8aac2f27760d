// The terminal's raw-byte keyboard: reads keys without blocking, runs the escape delay, takes the
// terminal's answers out of the keys, and waits on keys, signals and the program's descriptors.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <utility>

#include "ports/failure.h"
#include "term/tty_terminal.h"

namespace tav {
namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int TtyTerminal::EscapeWaitMs() const {
  if (!decoder_.Pending()) return -1;
  const int waited = static_cast<int>((Seconds() - lastInput_) * 1000.0);
  return waited >= escapeDelayMs_ ? 0 : escapeDelayMs_ - waited;
}

void TtyTerminal::Pump() {
  // This is on the way of every key to the board: a wait that saw the key lets it be read at
  // once, and a look right after one that found nothing does not ask again.
  bool ready = std::exchange(keysReady_, false);
  if (!ready && Seconds() < quietUntil_) {
    TimeoutsPassed();
    return;
  }
  for (;;) {
    if (!ready) {
      // One poll looks at the keys and the signals together.
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalFd(), POLLIN, 0}};
      const int n = poll(fds, 2, 0);
      if (n > 0 && fds[1].revents) HandleSignals();
      if (n <= 0 || fds[0].revents == 0) {
        quietUntil_ = Seconds() + kQuietLookSeconds;
        break;
      }
    }
    ready = false;
    char buf[512];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The terminal is gone (hang-up): end as the hang-up signal would.
    if (n <= 0) throw ProgramEnd{128 + SIGHUP, ""};
    // The terminal's answers come among the keys and are taken out before the key decoder.
    decoder_.Feed(answers_.Take(std::string_view(buf, static_cast<size_t>(n))));
    if (decoder_.TakeKittyAnswer()) TakeKittyKeys();
    lastInput_ = Seconds();
    if (static_cast<size_t>(n) < sizeof buf) {  // a short read took all there was
      quietUntil_ = lastInput_ + kQuietLookSeconds;
      break;
    }
  }
  TimeoutsPassed();
}

void TtyTerminal::AwaitAnswer() {
  answers_.Await();
  answerUntil_ = Seconds() + kAnswerWaitSeconds;
}

int TtyTerminal::AnswerWaitMs() const {
  if (!answers_.Awaiting()) return -1;
  return std::max(0, static_cast<int>((answerUntil_ - Seconds()) * 1000.0) + 1);
}

void TtyTerminal::TimeoutsPassed() {
  if (answers_.Awaiting() && Seconds() >= answerUntil_) {
    decoder_.Feed(answers_.GiveUp());
    lastInput_ = Seconds();
  }
  if (EscapeWaitMs() == 0) decoder_.TimeoutPassed();
}

bool TtyTerminal::PollOnce(int fd, int timeoutMs, int alsoFd) {
  int wait = timeoutMs;
  for (const int limit : {EscapeWaitMs(), AnswerWaitMs()}) {
    if (limit >= 0 && (wait < 0 || limit < wait)) wait = limit;
  }
  // poll passes over a negative descriptor.
  pollfd fds[4] = {
      {STDIN_FILENO, POLLIN, 0}, {SignalFd(), POLLIN, 0}, {fd, POLLIN, 0}, {alsoFd, POLLIN, 0}};
  alsoReady_ = true;                         // an interrupted poll tells nothing
  if (poll(fds, 4, wait) < 0) return false;  // interrupted: the signal pipe tells why
  alsoReady_ = fds[3].revents != 0;
  keysReady_ = fds[0].revents != 0;
  if (!keysReady_ && fds[1].revents == 0) quietUntil_ = Seconds() + kQuietLookSeconds;
  if (fds[1].revents) HandleSignals();
  return fds[2].revents != 0 || fds[3].revents != 0;
}

bool TtyTerminal::QuitKeyTyped() {
  Pump();  // a lone ESC becomes the key once the escape delay has run
  return decoder_.Holds("\x11") || decoder_.Holds("\x1b");
}

bool TtyTerminal::KeyWaiting() {
  Pump();
  return decoder_.HasKey();
}

std::string TtyTerminal::ReadKey() {
  // A key already here is handed over at once: the loop sends it to the board before anything
  // is drawn. The screen is brought up to date only when the wait is real.
  if (!decoder_.HasKey()) Pump();
  if (decoder_.HasKey()) return decoder_.TakeKey();
  Present();
  for (;;) {
    PollOnce(-1, -1);
    Pump();
    if (decoder_.HasKey()) return decoder_.TakeKey();
  }
}

void TtyTerminal::WaitOutEscape() {
  Pump();
  // Each poll ends by the escape delay at the latest; a byte that comes meanwhile may finish
  // the sequence or start another, which waits its own delay.
  while (EscapeWaitMs() >= 0) {
    PollOnce(-1, EscapeWaitMs());
    Pump();
  }
}

void TtyTerminal::WaitForKeyOr(int fd, int timeoutMs) {
  Present();
  WaitUndrawn(fd, timeoutMs);
}

bool TtyTerminal::WaitUndrawn(int fd, int timeoutMs, int alsoFd) {
  const double deadline = Seconds() + timeoutMs / 1000.0;
  // Until a poll looked at `alsoFd`, it may be readable.
  bool polled = false;
  for (;;) {
    // The poll below looks at the keys itself: before it, only the keys a look found are read.
    if (polled || keysReady_) {
      Pump();
    } else if (EscapeWaitMs() == 0) {
      decoder_.TimeoutPassed();
    }
    if (decoder_.HasKey()) return !polled || alsoReady_;
    int wait = -1;
    if (timeoutMs >= 0) {
      const double left = deadline - Seconds();
      if (left <= 0) return !polled || alsoReady_;
      wait = static_cast<int>(left * 1000.0) + 1;
    }
    polled = true;
    if (PollOnce(fd, wait, alsoFd)) return alsoReady_;
  }
}

}  // namespace tav
