// The serial port on a Linux tty through termios: raw 9600 8N1, locked, drained by a background
// thread into a receive buffer, and reconnected by itself when its device vanishes and comes back.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "line/receive_ring.h"
#include "ports/clock.h"
#include "ports/failure.h"
#include "ports/serial_port.h"

namespace tav {

class PosixSerialPort : public SerialPort {
 public:
  static constexpr size_t kReceiveBufferSize = ReceiveRing::kSize;

  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Where failures go; without a sink they are dropped (the operation still has no effect).
  void SetFailureSink(FailureSink* sink) { sink_ = sink; }
  // What a write serves while it waits for the line: the user's terminal, whose ending signal
  // then ends the program at once instead of after the stall limit. Without it a write just waits.
  void SetPauseEvents(PauseEvents* events) { events_ = events; }

  // Treats a pseudo-terminal like a real line whose bytes cannot wait: a full ring drops them
  // and reports an overflow. Set before opening.
  void SetDropWhenFull(bool drop) { dropWhenFull_ = drop; }

  // A write that moves no byte for this long is given up and reported (57), once while the line
  // stays stuck; later writes are dropped at once until the line takes bytes again.
  static constexpr int kWriteStallMs = 5000;
  void SetWriteStallLimit(int ms) { writeStallMs_ = ms; }

  // The host device of COMn: $TAVTERM_COMn when set, else /dev/ttyS(n-1).
  static std::string DevicePath(int portNumber);

  void Open(int portNumber) override;
  // Opens a device by its path name (Open uses it; so do the tests).
  void OpenDevice(const std::string& path) override;
  // The device and the reason of the last failed open (no such device, permission, held by
  // another program, not a terminal); empty after a successful one.
  std::string OpenFailure() const override { return openFailure_; }
  bool IsOpen() const override { return open_; }
  size_t Waiting() override;
  std::string Take(size_t n) override;
  void Write(std::string_view bytes) override;
  size_t LastWriteSent() const override { return lastWriteSent_; }
  void Close() override;
  int WakeFd() const override { return wakeFd_; }
  void ServeLineNote() override;
  unsigned long LineLosses() const override { return losses_.load(); }
  // The device vanished and is not back yet (the wake descriptor fires at both changes).
  bool LineDown();

 private:
  struct Device {
    int fd = -1;
    termios original{};
    bool lineCounters = true;     // false once TIOCGICOUNT said the driver has none
    uint64_t lineErrors = 0;      // frame + parity + overrun + break counts at the last look
    uint64_t bufferOverruns = 0;  // the driver's own receive buffer overflowed
    // A pseudo-terminal's other end is a program: when the ring is full, reading stops and the
    // writer waits, so nothing is lost. A real line cannot wait: its bytes are dropped and
    // reported as an overflow.
    bool holdWhenFull = false;
  };

  // Opens, locks and sets up `path`; on failure returns the errno and leaves `dev` closed.
  static int OpenTty(const std::string& path, Device& dev);
  static void CloseDevice(Device& dev);
  // Reads the driver's error counters into `lineErrors` and `bufferOverruns`.
  static void ReadCounters(Device& dev, uint64_t& lineErrors, uint64_t& bufferOverruns);

  void Run();
  void Receive();
  void Vanish();
  void TryReconnect();
  void Signal();
  // Raises the failures noted since the last operation; true when one was raised.
  bool RaisePending();
  void Raise(int code);
  // Waits at most `ms` for room to write on `fd` (POLLOUT) or, with `forRoom` false, only for the
  // time to pass; the terminal's events are served meanwhile.
  void WaitOnLine(int fd, bool forRoom, int ms);
  // Waits until the driver has sent what was written, as a write waits for room: false when the
  // line took nothing for the stall limit.
  bool DrainOutput(int fd);

  FailureSink* sink_ = nullptr;
  PauseEvents* events_ = nullptr;
  bool open_ = false;
  bool dropWhenFull_ = false;
  int writeStallMs_ = kWriteStallMs;
  bool stalled_ = false;  // a write was given up on a stuck line (guarded by writeMutex_)
  std::string path_;
  std::string openFailure_;
  int wakeFd_ = -1;
  int stopFd_ = -1;
  int roomFd_ = -1;  // readable when the program took bytes out of a full ring
  std::thread thread_;

  // Guards the receive ring, the flags below and the device's descriptor.
  std::mutex mutex_;
  Device dev_;
  ReceiveRing ring_;
  bool signalled_ = false;
  bool gone_ = false;
  bool goneReported_ = true;
  bool hangUpReported_ = false;  // a write met the hang-up and reported it before the thread saw it
  bool overflow_ = false;
  size_t lastWriteSent_ = 0;              // the program's thread's
  std::atomic<unsigned long> losses_{0};  // every vanish and every hang-up a write met
  bool dropping_ = false;  // the buffer is full and bytes were dropped since the last Take
  bool lineError_ = false;
  // Held by Write while it uses the descriptor, so the thread never closes it underneath.
  std::mutex writeMutex_;
};

}  // namespace tav
