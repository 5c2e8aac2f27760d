// The termios line's idle watch: the terminal loop's idle wait reads the device itself, and the
// device stays the program's from one watch to the next, so that an echo reaches the screen
// without a hand-over or a wake-up of the reception thread; a timer gives it back to the thread.
#include <sys/timerfd.h>

#include <cstdint>
#include <mutex>

#include "line/posix_serial_port.h"

namespace tav {
namespace {

// How long the device stays the program's after an idle watch ended without another one.
constexpr int kHandBackMs = 10;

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
  bool threadReads = false;
  if (programReads_.compare_exchange_strong(threadReads, true)) {
    PostEvent(againFd_);  // the thread leaves the device alone and is not woken by its bytes
  } else {
    SetHandBackTimer(0);  // the device is still the program's since its last watch
  }
  return fd;
}

void PosixSerialPort::EndIdleWatch() {
  if (!programReads_.load()) return;
  {
    std::lock_guard<std::mutex> fill(fillMutex_);
    // What ended the wait is read here; a wait that a key or the time ended finds nothing.
    if (dev_.fd >= 0 && !ReadIntoRing(false)) {
      std::lock_guard<std::mutex> lock(mutex_);
      unwatched_ = opens_ + 1;  // the thread sees the same hang-up and reports it
    }
  }
  // The device stays the program's into its next watch, without a wake-up of the thread on the
  // way of every echo; when no watch comes within kHandBackMs the thread takes it back.
  SetHandBackTimer(kHandBackMs);
}

void PosixSerialPort::HandBack() {
  bool programReads = true;
  if (!programReads_.compare_exchange_strong(programReads, false)) return;
  SetHandBackTimer(0);
  PostEvent(againFd_);
}

void PosixSerialPort::SetHandBackTimer(int ms) {
  itimerspec when{};
  when.it_value.tv_nsec = static_cast<long>(ms) * 1000000L;
  ::timerfd_settime(handBackFd_, 0, &when, nullptr);
}

}  // namespace tav
