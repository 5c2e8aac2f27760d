// The serial port the program uses: the termios port for a device path, the network line for a
// network form, picked at each open by the device's name; and the row-25 note while the line is
// down ("line lost, reconnecting", then "reconnected" for a few seconds).
#pragma once

#include <string>
#include <string_view>

#include "line/network_port.h"
#include "line/posix_serial_port.h"
#include "ports/clock.h"
#include "ports/display.h"
#include "ports/failure.h"
#include "ports/serial_port.h"

namespace tav {

class DevicePort : public SerialPort {
 public:
  static constexpr double kReconnectedNoteSeconds = 3;

  DevicePort() = default;
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  void SetFailureSink(FailureSink* sink);
  // What the lines' writes serve while they wait for the line (see PosixSerialPort, NetworkPort).
  void SetPauseEvents(PauseEvents* events) {
    local_.SetPauseEvents(events);
    network_.SetPauseEvents(events);
  }
  // Where the note about a lost line goes; without one there is none.
  void SetNoteDisplay(Display* display) { display_ = display; }

  // COMn is the device TAVTERM_COMn names (else /dev/ttyS(n-1)), opened as by OpenDevice.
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
  // Readable when the line has bytes or news, or when the note is due to change.
  int WakeFd() const override { return pollFd_; }
  void ServeLineNote() override;

  PosixSerialPort& Local() { return local_; }
  NetworkPort& Network() { return network_; }

 private:
  void UpdateNote();

  PosixSerialPort local_;
  NetworkPort network_;
  SerialPort* active_ = nullptr;
  Display* display_ = nullptr;
  FailureSink* sink_ = nullptr;
  std::string failureNote_;  // why the last open failed here, after the line itself opened
  int pollFd_ = -1;          // an epoll set of the line's wake descriptor and the note's timer
  int timerFd_ = -1;         // the end of the "reconnected" note
  bool downShown_ = false;
  bool reconnectedShown_ = false;
  std::string shownNote_;  // the note shown while the line is down
};

}  // namespace tav
