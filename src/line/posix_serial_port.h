// The serial port on a Linux tty through termios: raw 9600 8N1, locked, drained by a background
// thread into a receive buffer, and reconnected by itself when its device vanishes and comes back.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "line/line.h"

namespace tav {

class PosixSerialPort : public Line {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Treats a pseudo-terminal like a real line whose bytes cannot wait: a full ring drops them
  // and reports an overflow. Set before opening.
  void SetDropWhenFull(bool drop) { dropWhenFull_ = drop; }

  // A write that moves no byte for this long is given up and reported (57), once while the line
  // stays stuck; later writes are dropped at once until the line takes bytes again.
  static constexpr int kWriteStallMs = 5000;
  void SetWriteStallLimit(int ms) { writeStallMs_ = ms; }

  // The ioctl the modem lines and the break go through (TIOCMGET, TIOCMBIS, TIOCMBIC, TIOCSBRK,
  // TIOCCBRK); the tests put a recording one in its place.
  using ControlIoctl = int (*)(int fd, unsigned long request, int* bits);
  void SetControlIoctl(ControlIoctl call) { controlIoctl_ = call; }
  ControlResult SetControl(LineControl which, bool on, std::string& why) override;
  void SetNoReset(bool keep) override { noReset_ = keep; }

  // Opens a device by its path name (Open uses it; so do the tests). A failed open says why: no
  // such device, permission, held by another program, not a terminal. The line is down while
  // the device is gone.
  void OpenDevice(const std::string& path) override;
  void Write(std::string_view bytes) override;
  void Close() override;
  // The device itself, for the terminal loop's idle wait: the bytes that end it are read into
  // the ring by EndIdleWatch, the reception thread leaving them alone meanwhile (and shortly
  // after, in case another watch follows).
  int BeginIdleWatch() override;
  void EndIdleWatch(bool lineReady) override;
  void HandBackLater() override;
  void StopIdleWatching() override { HandBack(); }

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
    // A pseudo-terminal's writes are with the other program once write returns: nothing to
    // drain.
    bool pseudo = false;
    bool noReset = false;  // the close leaves DTR and RTS as they are (no hang-up)
  };

  // Opens, locks and sets up `path`; on failure returns the errno and leaves `dev` closed.
  static int OpenTty(const std::string& path, Device& dev, bool noReset);
  static void CloseDevice(Device& dev);
  // With writeMutex_ held: the device's descriptor (-1 while it is down), and whether it is a
  // pseudo-terminal.
  int CurrentFd(bool& pseudo);
  // Reads the driver's error counters into `lineErrors` and `bufferOverruns`.
  static void ReadCounters(Device& dev, uint64_t& lineErrors, uint64_t& bufferOverruns);

  // The reception thread's event descriptors and its hand-back timer: 0, or the errno, and then
  // none is kept.
  int MakeThreadEvents();
  void CloseThreadEvents();
  void Run();
  // Reads what the device holds into the ring, with fillMutex_ held; `wake` asks for the wake
  // that tells the program. False when the device hung up or vanished.
  bool ReadIntoRing(bool wake);
  void Receive();
  // The device is the thread's again, at once.
  void HandBack();
  void SetHandBackTimer(int64_t ns);
  void Vanish();
  void TryReconnect();
  void RoomMade() override;
  // Waits at most `ms` for room to write on `fd` (POLLOUT) or, with `forRoom` false, only for the
  // time to pass; the terminal's events are served meanwhile. True when an ending signal came that
  // the caller ends on itself (PauseEvents::Ending): the write gives way at once.
  bool WaitOnLine(int fd, bool forRoom, int ms);
  // Waits until the driver has sent what was written, as a write waits for room: false when the
  // line took nothing for the stall limit.
  bool DrainOutput(int fd);

  bool dropWhenFull_ = false;
  bool noReset_ = false;
  ControlIoctl controlIoctl_ = nullptr;  // null: ::ioctl
  int writeStallMs_ = kWriteStallMs;
  bool stalled_ = false;  // a write was given up on a stuck line (guarded by writeMutex_)
  std::string path_;
  int stopFd_ = -1;
  // Readable when the thread is to look again at what it watches: the program took bytes out of
  // a full ring, or its idle watch began or ended.
  int againFd_ = -1;
  std::thread thread_;

  // Held by whoever reads the device into the ring (the reception thread, or the program at the
  // end of an idle watch) and by whoever changes the descriptor; taken before writeMutex_ and
  // mutex_.
  std::mutex fillMutex_;
  // True while the device is the program's: from an idle watch until kHandBackMs after the loop
  // went on to something else (HandBackLater), or until it stops watching, so that a run of
  // echoes, each ending a watch, never wakes the thread. Meanwhile the thread leaves the bytes
  // to the program.
  std::atomic<bool> programReads_{false};
  // Between BeginIdleWatch and EndIdleWatch: the thread never takes the device back meanwhile.
  std::atomic<bool> inWatch_{false};
  // The thread's timer that hands the device back to it, kHandBackMs after the program last
  // asked (HandBackLater, at laterAsked_ in steady-clock nanoseconds); set only when not already
  // running, so that an echo costs no timer call of its own.
  int handBackFd_ = -1;
  std::atomic<bool> timerRunning_{false};
  std::atomic<int64_t> laterAsked_{0};
  // The thread's side of the timer: hands the device back, or sets the timer again for the rest.
  void HandBackTimerRang();
  unsigned opens_ = 0;      // the device's opens and reconnects (guarded by mutex_)
  unsigned unwatched_ = 0;  // the program's: the open whose direct read met a hang-up (+1)

  // Guarded by mutex_, with the line's shared state: the device (down_ while it is gone);
  // changed only with fillMutex_ held too.
  Device dev_;
  bool hangUpReported_ = false;  // a write met the hang-up and reported it before the thread saw it
  // Held by Write while it uses the descriptor, so the thread never closes it underneath.
  std::mutex writeMutex_;
};

}  // namespace tav
