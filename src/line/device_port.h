// The serial port the program uses: the line whose kind takes the device's name (the termios port
// for a path, the network line for a network form), made at each open; and the row-25 note while
// the line is down ("line lost, reconnecting; keys are not sent", or the line's own word, then
// "reconnected" for a few seconds).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "line/line.h"
#include "line/line_kinds.h"
#include "ports/clock.h"
#include "ports/display.h"
#include "ports/failure.h"
#include "ports/line_watch.h"
#include "ports/serial_port.h"

namespace tav {

class DevicePort : public SerialPort, public LineWatch {
 public:
  static constexpr double kReconnectedNoteSeconds = 3;

  // The kinds of line the names are given to (the tests bring their own).
  explicit DevicePort(std::span<const LineKind> kinds = LineKinds()) : kinds_(kinds) {}
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  void SetFailureSink(FailureSink* sink);
  // Sets what the line's writes serve while they wait for the line (see Line).
  void SetPauseEvents(PauseEvents* events);
  // Sets where the note about a lost line goes; without one there is none.
  void SetNoteDisplay(Display* display) { display_ = display; }

  // Opens COMn, the device TAVTERM_COMn names (else /dev/ttyS(n-1)), as OpenDevice does.
  void Open(int portNumber) override;
  void OpenDevice(const std::string& device) override;
  std::string OpenFailure() const override;
  bool IsOpen() const override;
  size_t Waiting() override;
  std::string Take(size_t n) override;
  void Write(std::string_view bytes) override;
  size_t LastWriteSent() const override;
  void Close() override;
  unsigned long LineLosses() const override;
  // Keeps it for every line opened from here on.
  void StayLost() override;
  void KeyTyped() override {
    if (line_ != nullptr) line_->KeyTyped();
  }
  size_t WaitingBeforeLoss() override { return IsOpen() ? line_->WaitingBeforeLoss() : 0; }
  double QuietGap() const override { return line_ != nullptr ? line_->QuietGap() : 0; }
  // Returns a descriptor readable when the line has bytes or news, or when the note is due to
  // change.
  int WakeFd() const override { return pollFd_; }
  void ServeLineNote() override;
  ControlResult SetControl(LineControl which, bool on, std::string& why) override;
  // Gives it to every line opened after it.
  void SetNoReset(bool keep) override { noReset_ = keep; }

  // LineWatch: forwards to the open line's.
  void WakeFrom(size_t bytes) override {
    if (line_ != nullptr) line_->WakeFrom(bytes);
  }
  int BeginIdleWatch() override { return line_ != nullptr ? line_->BeginIdleWatch() : -1; }
  void EndIdleWatch(bool lineReady) override {
    if (line_ != nullptr) line_->EndIdleWatch(lineReady);
  }
  void HandBackLater() override {
    if (line_ != nullptr) line_->HandBackLater();
  }
  void StopIdleWatching() override {
    if (line_ != nullptr) line_->StopIdleWatching();
  }

 private:
  void UpdateNote();
  // Refuses the device that could not be used here, after the line itself opened or before
  // there was one.
  void Refuse(const std::string& device, const std::string& why, int code);

  std::span<const LineKind> kinds_;
  std::unique_ptr<Line> line_;
  unsigned long earlierLosses_ = 0;  // of the lines before this one
  Display* display_ = nullptr;
  FailureSink* sink_ = nullptr;
  PauseEvents* events_ = nullptr;
  bool stayLost_ = false;
  bool noReset_ = false;
  std::string failureNote_;  // why the last open failed here rather than in the line
  int pollFd_ = -1;          // an epoll set of the line's wake descriptor and the note's timer
  int timerFd_ = -1;         // the end of the "reconnected" note
  bool timerArmed_ = false;  // set and not read since: only then has the timer anything to say
  bool downShown_ = false;
  bool reconnectedShown_ = false;
  std::string shownNote_;  // the note shown while the line is down
};

}  // namespace tav
