// The termios line's idle watch: the terminal loop's idle wait reads the device itself, and the
// device stays the program's from one watch to the next, so that an echo reaches the screen
// without a hand-over or a wake-up of the reception thread; a timer gives it back to the thread.
#include <sys/timerfd.h>

#include <chrono>
#include <cstdint>
#include <mutex>

#include "line/posix_serial_port.h"

namespace tav {
namespace {

// How long the device stays the program's after an idle watch ended without another one.
constexpr int kHandBackMs = 10;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int PosixSerialPort::BeginIdleWatch() {
  if (!open_) return -1;
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After a hang-up met by its own read the program leaves the device to the thread, which
    // closes it; watching it meanwhile would wake the wait at once, again and again.
    fd = down_ || dev_.fd < 0 || unwatched_ == opens_ + 1 ? -1 : dev_.fd;
  }
  if (fd < 0) {
    HandBack();
    return -1;
  }
  // Set before the device is taken: a timer that rings from now on leaves it with the program.
  inWatch_.store(true);
  bool threadReads = false;
  if (programReads_.compare_exchange_strong(threadReads, true)) {
    PostEvent(againFd_);  // the thread leaves the device alone and is not woken by its bytes
  }
  return fd;
}

void PosixSerialPort::EndIdleWatch(bool lineReady) {
  inWatch_.store(false);
  if (!lineReady || !programReads_.load()) return;
  std::lock_guard<std::mutex> fill(fillMutex_);
  // What ended the wait is read here.
  if (dev_.fd >= 0 && !ReadIntoRing(false)) {
    std::lock_guard<std::mutex> lock(mutex_);
    unwatched_ = opens_ + 1;  // the thread sees the same hang-up and reports it
  }
}

void PosixSerialPort::HandBackLater() {
  if (!programReads_.load()) return;
  // The device stays the program's into its next watch, without a wake-up of the thread on the
  // way of every echo; when no watch comes within kHandBackMs the thread takes it back.
  laterAsked_.store(SteadyNanoseconds());
  if (!timerRunning_.exchange(true)) SetHandBackTimer(kHandBackMs * 1000000L);
}

void PosixSerialPort::HandBackTimerRang() {
  // From here on a HandBackLater sets the timer itself.
  timerRunning_.store(false);
  if (inWatch_.load() || !programReads_.load()) return;
  const int64_t left = laterAsked_.load() + kHandBackMs * 1000000L - SteadyNanoseconds();
  if (left <= 0) {
    bool programReads = true;
    programReads_.compare_exchange_strong(programReads, false);
  } else if (!timerRunning_.exchange(true)) {
    SetHandBackTimer(left);
  }
}

void PosixSerialPort::HandBack() {
  bool programReads = true;
  if (!programReads_.compare_exchange_strong(programReads, false)) return;
  PostEvent(againFd_);
}

void PosixSerialPort::SetHandBackTimer(int64_t ns) {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000L);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000L);
  ::timerfd_settime(handBackFd_, 0, &when, nullptr);
}

}  // namespace tav
