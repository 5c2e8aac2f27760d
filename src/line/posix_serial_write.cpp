// The termios serial port's writes: what is written waits for room on the line (serving the
// terminal's events, giving way to an ending signal the caller ends on), until the driver has
// sent it, and a line that takes nothing for the write limit is a stalled line, reported once.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "line/open_failure.h"
#include "line/posix_serial_port.h"
#include "ports/failure_codes.h"

namespace tav {

void PosixSerialPort::RoomMade() {
  PostEvent(againFd_);
}

void PosixSerialPort::Write(std::string_view bytes) {
  lastWriteSent_ = 0;
  if (!open_ || RaisePending()) return;
  int failure = 0;
  {
    std::lock_guard<std::mutex> writeLock(writeMutex_);
    bool pseudo;
    const int fd = CurrentFd(pseudo);
    if (fd < 0) return;  // the device is gone: what is typed meanwhile is not sent
    if (stalled_) {
      // The line stopped taking bytes and that was reported: until it takes them again, what is
      // written goes nowhere at once instead of waiting out the limit and reporting each time.
      pollfd out = {fd, POLLOUT, 0};
      if (::poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) return;
    }
    size_t done = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        lastProgress = std::chrono::steady_clock::now();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        // ENODEV: a USB adapter pulled out before its tty is hung up.
        if (errno == EIO || errno == ENXIO || errno == EPIPE || errno == ENODEV) {
          // A hang-up: this write is where the loss shows, so it reports it, once. The reception
          // thread closes the device when it sees the same hang-up, and then reports nothing.
          std::lock_guard<std::mutex> lock(mutex_);
          if (!hangUpReported_) failure = kDeviceIoError, ++losses_, MarkLoss();
          hangUpReported_ = true;
        } else {
          failure = FailureCodeForErrno(errno, HostOp::kDevice);
        }
        break;
      }
      auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - lastProgress);
      if (stalled.count() >= writeStallMs_) {
        if (!stalled_) failure = kDeviceIoError;  // one report while the line stays stuck
        stalled_ = true;
        break;
      }
      // An ending signal that the caller ends on (the commands for scripts): the rest is not sent.
      if (WaitOnLine(fd, true, 100)) break;
    }
    lastWriteSent_ = done;
    if (failure == 0 && done == bytes.size() && !pseudo && !DrainOutput(fd)) {
      if (!stalled_) failure = kDeviceIoError;
      stalled_ = true;
    }
    if (failure == 0 && done == bytes.size()) {
      // The line works: a hang-up or a stall met before was passing, and the next is a new loss.
      stalled_ = false;
      std::lock_guard<std::mutex> lock(mutex_);
      hangUpReported_ = false;
    }
  }
  if (failure != 0) Raise(failure);
}

bool PosixSerialPort::WaitOnLine(int fd, bool forRoom, int ms) {
  pollfd fds[2] = {{fd, static_cast<short>(forRoom ? POLLOUT : 0), 0},
                   {events_ != nullptr ? events_->EventFd() : -1, POLLIN, 0}};
  // An interrupted poll is a signal: the event descriptor holds it, and the next look sees it.
  if (::poll(fds, 2, ms) > 0 && events_ != nullptr && fds[1].revents != 0) events_->HandleEvents();
  return events_ != nullptr && events_->Ending();
}

bool PosixSerialPort::DrainOutput(int fd) {
  // The driver's queue empties at the line's pace; only the last few bytes, in the device
  // itself, are left to tcdrain.
  int left = 0;
  if (::ioctl(fd, TIOCOUTQ, &left) != 0) left = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (left > 0) {
    const int before = left;
    if (WaitOnLine(fd, false, 20)) return true;  // ending: what is queued is not waited for
    if (::ioctl(fd, TIOCOUTQ, &left) != 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (left < before) {
      lastProgress = now;
    } else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress).count() >=
               writeStallMs_) {
      return false;
    }
  }
  ::tcdrain(fd);
  return true;
}

}  // namespace tav
