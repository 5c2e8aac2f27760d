// Picking the line by the device's name, and the note on row 25 while it is down.
#include "line/device_port.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "model/escaped_text.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

constexpr const char* kLostNote = "line lost, reconnecting; keys are not sent";
constexpr const char* kBackNote = "reconnected";

}  // namespace

// With display_ cleared, Close skips its SetLineNote call but still closes the line and both
// descriptors.
DevicePort::~DevicePort() {
  display_ = nullptr;  // the terminal may be gone by now
  Close();
}

// The sink is kept as well as passed on, because each OpenDevice makes a new line and hands it the
// stored one.
void DevicePort::SetFailureSink(FailureSink* sink) {
  sink_ = sink;
  if (line_ != nullptr) line_->SetFailureSink(sink);
}

void DevicePort::SetPauseEvents(PauseEvents* events) {
  events_ = events;
  if (line_ != nullptr) line_->SetPauseEvents(events);
}

void DevicePort::Open(int portNumber) {
  OpenDevice(Line::DevicePath(portNumber));
}

// The note is set before the sink is called, so a handler that asks OpenFailure already gets the
// reason.
void DevicePort::Refuse(const std::string& device, const std::string& why, int code) {
  failureNote_ = "tavterm: " + EscapeControls(device) + ": " + why;
  if (sink_ != nullptr) sink_->HandleFailure(code);
}

void DevicePort::OpenDevice(const std::string& device) {
  Close();
  failureNote_.clear();
  // The old line's count is banked before the line is destroyed, so LineLosses never drops on a
  // reopen: 2 losses on the old line and 1 on the new give 3.
  if (line_ != nullptr) earlierLosses_ += line_->LineLosses();
  line_.reset();
  const LineKind* kind = KindOf(kinds_, device);
  if (kind == nullptr) {
    Refuse(device, "no kind of line takes this name", kDeviceUnavailable);
    return;
  }
  try {
    line_ = kind->make();
  } catch (const std::bad_alloc&) {
    Refuse(device, "out of memory", kOutOfMemory);
    return;
  }
  // The settings go in before the open, so that a failure during it already reaches the sink.
  line_->SetFailureSink(sink_);
  line_->SetPauseEvents(events_);
  if (stayLost_) line_->StayLost();
  line_->SetNoReset(noReset_);
  line_->OpenDevice(device);
  // line_ is kept after a failed open, since OpenFailure takes the reason from it while
  // failureNote_ is empty.
  if (!line_->IsOpen()) return;
  pollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (pollFd_ < 0 || timerFd_ < 0) {
    // Without them the program would never wake for the line: the port is not used.
    const int err = errno;
    // errno is saved above because the close calls in here may overwrite it.
    Close();
    Refuse(device, std::strerror(err), FailureCodeForErrno(err, HostOp::kDevice));
    return;
  }
  // Either descriptor becoming readable makes pollFd_ readable, so one descriptor is enough to
  // wait on. A line without a wake descriptor gives a negative one, which is skipped.
  for (int fd : {line_->WakeFd(), timerFd_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (fd >= 0) ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, fd, &ev);
  }
  downShown_ = reconnectedShown_ = false;
  shownNote_.clear();
}

std::string DevicePort::OpenFailure() const {
  if (!failureNote_.empty()) return failureNote_;
  return line_ != nullptr ? line_->OpenFailure() : std::string();
}

bool DevicePort::IsOpen() const {
  return line_ != nullptr && line_->IsOpen();
}

// Moves the note between down, reconnected and blank, calling the display only on a change.
// Callers check IsOpen first, as line_ is used unchecked. An expired timer is read even without a
// display, otherwise it would keep pollFd_ readable.
void DevicePort::UpdateNote() {
  uint64_t expired = 0;
  // Read only while it runs: this is on the way of every key and every received chunk.
  const bool timeUp = timerArmed_ && ::read(timerFd_, &expired, sizeof expired) > 0;
  if (timeUp) timerArmed_ = false;
  const bool down = line_->LineDown();
  if (display_ == nullptr) return;
  if (down) {
    // The line's own word while it is down (taken over, why the last try failed), else the
    // plain one.
    std::string note = line_->DownNote();
    if (note.empty()) note = kLostNote;
    if (!downShown_ || note != shownNote_) display_->SetLineNote(note);
    shownNote_ = note;
    downShown_ = true;
    // If the line drops again while the reconnected note is up, the timer still running must not
    // blank the new down note.
    reconnectedShown_ = false;
  } else if (downShown_) {
    display_->SetLineNote(kBackNote);
    downShown_ = false;
    shownNote_.clear();
    reconnectedShown_ = true;
    itimerspec once{};
    once.it_value.tv_sec = static_cast<time_t>(kReconnectedNoteSeconds);
    // it_interval stays zero, so the timer fires once; setting it again replaces an expiry still
    // pending.
    timerArmed_ = ::timerfd_settime(timerFd_, 0, &once, nullptr) == 0;
  } else if (timeUp && reconnectedShown_) {
    display_->SetLineNote("");
    reconnectedShown_ = false;
  }
}

size_t DevicePort::Waiting() {
  if (!IsOpen()) return 0;
  UpdateNote();
  return line_->Waiting();
}

std::string DevicePort::Take(size_t n) {
  if (!IsOpen()) return {};
  UpdateNote();
  return line_->Take(n);
}

void DevicePort::Write(std::string_view bytes) {
  if (!IsOpen()) return;
  UpdateNote();
  line_->Write(bytes);
}

ControlResult DevicePort::SetControl(LineControl which, bool on, std::string& why) {
  if (line_ == nullptr || !line_->IsOpen()) {
    why = "the port is not open";
    return ControlResult::kFailed;
  }
  return line_->SetControl(which, on, why);
}

size_t DevicePort::LastWriteSent() const {
  return line_ != nullptr ? line_->LastWriteSent() : 0;
}

void DevicePort::ServeLineNote() {
  if (!IsOpen()) return;
  line_->ServeLineNote();  // first, so that news after the look wakes the wait again
  UpdateNote();
}

void DevicePort::StayLost() {
  stayLost_ = true;
  if (line_ != nullptr) line_->StayLost();
}

unsigned long DevicePort::LineLosses() const {
  return earlierLosses_ + (line_ != nullptr ? line_->LineLosses() : 0);
}

// The line object outlives the close, so OpenFailure, LastWriteSent and LineLosses can still ask
// it. A second call finds the descriptors at -1 and the note flags false, and leaves both alone.
void DevicePort::Close() {
  if (line_ != nullptr) line_->Close();
  if (pollFd_ >= 0) ::close(pollFd_);
  if (timerFd_ >= 0) ::close(timerFd_);
  pollFd_ = timerFd_ = -1;
  timerArmed_ = false;
  if (display_ != nullptr && (downShown_ || reconnectedShown_)) {
    display_->SetLineNote("");
  }
  downShown_ = reconnectedShown_ = false;
  shownNote_.clear();
}

}  // namespace tav
