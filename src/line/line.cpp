// The part every line shares: the receive ring as the program takes from it, the wake
// descriptor, the line-down state and the failures raised at the next operation.
#include "line/line.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/escaped_text.h"
#include "ports/failure_codes.h"

namespace tav {

std::string Line::DevicePath(int portNumber) {
  const std::string var = "TAVTERM_COM" + std::to_string(portNumber);
  if (const char* named = std::getenv(var.c_str()); named != nullptr && *named != '\0') {
    return named;
  }
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

int Line::MakeEvents(std::initializer_list<int*> fds) {
  for (int* fd : fds) {
    *fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (*fd >= 0) continue;
    const int err = errno;
    CloseEvents(fds);
    return err;
  }
  return 0;
}

void Line::CloseEvents(std::initializer_list<int*> fds) {
  for (int* fd : fds) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void Line::PostEvent(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(fd, &one, sizeof one);
}

void Line::DrainEvent(int fd) {
  uint64_t value;
  [[maybe_unused]] ssize_t r = ::read(fd, &value, sizeof value);
}

void Line::LeaveSignalsToTheProgram() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void Line::Raise(int code) {
  if (sink_ != nullptr) sink_->HandleFailure(code);
}

void Line::Refuse(const std::string& device, const std::string& reason, int code) {
  // The name and what a server said may hold control characters.
  openFailure_ = EscapeControls("tavterm: " + device + ": " + reason);
  Raise(code);
}

bool Line::RaisePending() {
  std::vector<int> codes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!goneReported_) codes.push_back(kDeviceIoError), goneReported_ = true;
    if (overflow_) codes.push_back(kComBufferOverflow), overflow_ = false;
    if (lineError_) codes.push_back(kDeviceIoError), lineError_ = false;
  }
  // Raised without the lock: the failure handler may take its time, or end the program.
  for (int code : codes) Raise(code);
  return !codes.empty();
}

void Line::Restart(bool down) {
  ring_.Allocate();
  signalled_ = overflow_ = dropping_ = lineError_ = false;
  earlier_ = 0;
  down_ = down;
  goneReported_ = true;
  downNote_.clear();
}

void Line::Signal() {
  if (signalled_) return;
  PostEvent(wakeFd_);
  signalled_ = true;
}

bool Line::SignalLater() {
  if (signalled_) return false;
  signalled_ = true;
  return true;
}

void Line::Quiet() {
  if (!signalled_) return;
  // A wake posted after the lock was let go (SignalLater) may not be there yet: the flag then
  // stays, and the next look drains it.
  uint64_t value;
  if (::read(wakeFd_, &value, sizeof value) > 0) signalled_ = false;
}

bool Line::LineDown() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_ && down_;
}

std::string Line::DownNote() {
  std::lock_guard<std::mutex> lock(mutex_);
  return down_ ? downNote_ : std::string();
}

void Line::ServeLineNote() {
  std::lock_guard<std::mutex> lock(mutex_);
  Quiet();
}

size_t Line::Waiting() {
  if (!open_ || RaisePending()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Quiet();
  // What came before a loss is still the board's, down or not; it comes before a new
  // connection's bytes, and alone.
  return earlier_ > 0 ? std::min(earlier_, ring_.Count()) : ring_.Count();
}

size_t Line::WaitingBeforeLoss() {
  if (!open_) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::min(earlier_, ring_.Count());
}

std::string Line::Take(size_t n) {
  if (!open_ || RaisePending()) return {};
  std::string out;
  bool wasFull;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Quiet();
    wasFull = ring_.Full();
    out = ring_.Take(earlier_ > 0 ? std::min(n, earlier_) : n);
    earlier_ -= std::min(earlier_, out.size());
    if (!out.empty()) dropping_ = false;
  }
  if (wasFull && !out.empty()) RoomMade();
  return out;
}

}  // namespace tav
