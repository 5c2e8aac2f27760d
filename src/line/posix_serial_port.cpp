// The termios serial port: opening and locking the device, the reception thread with its ring
// buffer, the reconnect after a vanished device, line control, and the failures raised at the
// next operation; the writes are in posix_serial_write.cpp.
#include "line/posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "line/open_failure.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

// How often a vanished device is looked for again.
constexpr int kReconnectMs = 1000;

// Unix 98 pseudo-terminal slaves have the major device numbers 136 to 143.
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

}  // namespace

PosixSerialPort::~PosixSerialPort() {
  Close();
}

int PosixSerialPort::OpenTty(const std::string& path, Device& dev, bool noReset) {
  // The user's own terminal is never the board: refused before the open, which would take it.
  if (IsOwnTerminal(path)) return kOwnTerminal;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  auto fail = [&](int err) {
    ::close(fd);
    return err;
  };
  if (!::isatty(fd)) return fail(ENOTTY);
  // Two programs never share the port: the lock for cooperating programs, TIOCEXCL for others.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
  ::ioctl(fd, TIOCEXCL);
  termios original{};
  if (::tcgetattr(fd, &original) != 0) return fail(errno);
  termios t = original;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // The close hangs up (drops DTR) unless the board is to be left be.
  if (noReset) {
    t.c_cflag &= ~HUPCL;
  } else {
    t.c_cflag |= HUPCL;
  }
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    int err = errno;
    ::ioctl(fd, TIOCNXCL);
    return fail(err);
  }
  // DTR and RTS up where the device has modem lines; a pseudo-terminal has none (ENOTTY, EINVAL).
  if (!noReset) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
  }
  dev.fd = fd;
  dev.original = original;
  dev.noReset = noReset;
  // The settings given back at the close keep that choice: a close hangs up unless told not to.
  if (noReset) {
    dev.original.c_cflag &= ~HUPCL;
  } else {
    dev.original.c_cflag |= HUPCL;
  }
  dev.lineCounters = true;
  dev.pseudo = IsPseudoTerminal(fd);
  dev.holdWhenFull = dev.pseudo;
  ReadCounters(dev, dev.lineErrors, dev.bufferOverruns);
  return 0;
}

void PosixSerialPort::CloseDevice(Device& dev) {
  if (dev.fd < 0) return;
  // Every finished write on a real line was drained: what is left is from a stuck or interrupted
  // one, and the close must not wait for it. A pseudo-terminal's close never waits, and flushing
  // its output would throw away what the other end has not read yet (the last piece of a send).
  if (!dev.pseudo) ::tcflush(dev.fd, TCOFLUSH);
  ::tcsetattr(dev.fd, TCSANOW, &dev.original);
  ::ioctl(dev.fd, TIOCNXCL);
  ::flock(dev.fd, LOCK_UN);
  ::close(dev.fd);
  dev.fd = -1;
}

void PosixSerialPort::ReadCounters(Device& dev, uint64_t& lineErrors, uint64_t& bufferOverruns) {
  lineErrors = dev.lineErrors;
  bufferOverruns = dev.bufferOverruns;
  if (!dev.lineCounters) return;
  serial_icounter_struct counts{};
  if (::ioctl(dev.fd, TIOCGICOUNT, &counts) != 0) {
    dev.lineCounters = false;  // the driver keeps no counters (a pseudo-terminal, a USB adapter)
    return;
  }
  lineErrors = static_cast<uint64_t>(counts.frame) + counts.parity + counts.overrun + counts.brk;
  bufferOverruns = static_cast<uint64_t>(counts.buf_overrun);
}

void PosixSerialPort::OpenDevice(const std::string& path) {
  if (open_) Close();
  Device dev;
  if (const int err = OpenTty(path, dev, noReset_); err != 0) {
    // A port that does not exist, cannot be opened or is in use elsewhere: device unavailable.
    // Why is looked into first: the failure handler may end the program.
    openFailure_ = DescribeOpenFailure(path, GatherOpenFacts(path, err));
    Raise(kDeviceUnavailable);
    return;
  }
  openFailure_.clear();
  if (dropWhenFull_) dev.holdWhenFull = false;
  // Without its event descriptors and its timer the reception thread could neither wake the
  // program nor be stopped: a port that cannot have them is not opened.
  if (const int err = MakeThreadEvents(); err != 0) {
    CloseDevice(dev);
    Refuse(path, std::strerror(err), FailureCodeForErrno(err, HostOp::kDevice));
    return;
  }
  try {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dev_ = dev;
      ++opens_;
      Restart(false);
      hangUpReported_ = stalled_ = false;
    }
    path_ = path;
    open_ = true;
    thread_ = std::thread([this] { Run(); });
  } catch (const std::exception&) {
    open_ = false;
    // No memory for the receive buffer or the reception thread's stack (std::bad_alloc, or
    // EAGAIN from the thread's creation): the port is not opened.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      CloseDevice(dev_);
      ring_.Release();
    }
    CloseThreadEvents();
    Refuse(path, "out of memory", kOutOfMemory);
  }
}

int PosixSerialPort::MakeThreadEvents() {
  if (const int err = MakeEvents({&wakeFd_, &stopFd_, &againFd_}); err != 0) return err;
  handBackFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (handBackFd_ >= 0) return 0;
  const int err = errno;
  CloseThreadEvents();
  return err;
}

void PosixSerialPort::CloseThreadEvents() {
  CloseEvents({&wakeFd_, &stopFd_, &againFd_, &handBackFd_});
}

void PosixSerialPort::Close() {
  if (!open_) return;
  PostEvent(stopFd_);
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> writeLock(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    CloseDevice(dev_);
    ring_.Release();
  }
  CloseThreadEvents();
  open_ = false;
  programReads_.store(false);
}

void PosixSerialPort::Run() {
  LeaveSignalsToTheProgram();
  for (;;) {
    int fd;
    bool hold;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fd = down_ ? -1 : dev_.fd;
      hold = dev_.holdWhenFull && ring_.Full();
    }
    // While a pseudo-terminal's ring is full, or while the device is the program's (its idle
    // watch), only a hang-up is watched: received bytes do not wake the thread. The program
    // taking bytes, or handing the device back, wakes it through againFd_; handBackFd_ when the
    // program went on to other things kHandBackMs ago without watching the device again.
    const bool programReads = programReads_.load();
    pollfd fds[4] = {{stopFd_, POLLIN, 0},
                     {againFd_, POLLIN, 0},
                     {handBackFd_, POLLIN, 0},
                     {fd, static_cast<short>(hold || programReads ? 0 : POLLIN), 0}};
    int ready = ::poll(fds, fd >= 0 ? 4 : 3, fd >= 0 ? -1 : kReconnectMs);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) DrainEvent(againFd_);
    // A timer the program set again meanwhile has nothing to read, and the device stays its.
    uint64_t expired;
    if (fds[2].revents != 0 && ::read(handBackFd_, &expired, sizeof expired) > 0) {
      HandBackTimerRang();
    }
    if (fd < 0) {
      if (ready == 0 && !stayLost_.load()) TryReconnect();
      continue;
    }
    // Bytes that came as the watch began are the program's to read.
    if (fds[3].revents == POLLIN && programReads_.load()) continue;
    if (fds[3].revents & POLLIN) {
      Receive();
    } else if (fds[3].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      Vanish();
    }
  }
}

bool PosixSerialPort::ReadIntoRing(bool wake) {
  const int fd = dev_.fd;  // changed only with fillMutex_ held
  size_t room;
  char* space;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    space = ring_.Space(room);
  }
  char scratch[4096];
  // Only the holder of fillMutex_ adds to the ring, so the free space stays free while it reads.
  char* into = room > 0 ? space : scratch;
  const ssize_t n = ::read(fd, into, room > 0 ? room : sizeof scratch);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  // EIO, or end of file: the other end hung up or the device was unplugged.
  if (n <= 0) return false;
  uint64_t lineErrors, bufferOverruns;
  ReadCounters(dev_, lineErrors, bufferOverruns);
  std::unique_lock<std::mutex> lock(mutex_);
  if (room > 0) {
    ring_.Commit(static_cast<size_t>(n));
    if (!overflow_ && !lineError_ && lineErrors == dev_.lineErrors &&
        bufferOverruns == dev_.bufferOverruns) {
      // The common case, bytes and nothing else: the wake goes out after the lock.
      const bool post = wake && BytesWake() && SignalLater();
      lock.unlock();
      if (post) PostWake();
      return true;
    }
    Signal();
  } else if (!dropping_) {
    // One report per overflow: bytes dropped until the program takes some count as one loss.
    overflow_ = dropping_ = true;
  }
  if (lineErrors != dev_.lineErrors) {
    dev_.lineErrors = lineErrors;
    lineError_ = true;
  }
  if (bufferOverruns != dev_.bufferOverruns) {
    dev_.bufferOverruns = bufferOverruns;  // the driver dropped bytes: the host was too slow
    overflow_ = true;
  }
  // A failure is raised at the program's next look at the port, which this wakes it for.
  if (overflow_ || lineError_) Signal();
  return true;
}

void PosixSerialPort::Receive() {
  bool up;
  {
    std::lock_guard<std::mutex> fill(fillMutex_);
    up = ReadIntoRing(true);
  }
  if (!up) Vanish();
}

void PosixSerialPort::Vanish() {
  std::lock_guard<std::mutex> fill(fillMutex_);
  std::lock_guard<std::mutex> writeLock(writeMutex_);
  std::lock_guard<std::mutex> lock(mutex_);
  CloseDevice(dev_);
  // A hang-up that a write met first was counted there.
  if (!hangUpReported_) ++losses_;
  MarkLoss();
  down_ = true;
  goneReported_ = hangUpReported_;
  hangUpReported_ = false;
  Signal();  // the program may be asleep waiting for bytes: it reports the loss at once
}

void PosixSerialPort::TryReconnect() {
  Device dev;
  if (OpenTty(path_, dev, noReset_) != 0) return;
  if (dropWhenFull_) dev.holdWhenFull = false;
  std::lock_guard<std::mutex> fill(fillMutex_);
  std::lock_guard<std::mutex> writeLock(writeMutex_);
  std::lock_guard<std::mutex> lock(mutex_);
  dev_ = dev;
  ++opens_;
  stalled_ = false;
  down_ = false;
  Signal();  // the program may be showing that the line is down
}

int PosixSerialPort::CurrentFd(bool& pseudo) {
  std::lock_guard<std::mutex> lock(mutex_);
  pseudo = dev_.pseudo;
  return down_ ? -1 : dev_.fd;
}

ControlResult PosixSerialPort::SetControl(LineControl which, bool on, std::string& why) {
  if (!open_ || RaisePending()) {
    why = "the port is not open";
    return ControlResult::kFailed;
  }
  std::lock_guard<std::mutex> writeLock(writeMutex_);
  bool pseudo;
  const int fd = CurrentFd(pseudo);
  if (fd < 0) {
    why = "the line is down";
    return ControlResult::kFailed;
  }
  auto call = [this, fd](unsigned long request, int* bits) {
    return controlIoctl_ ? controlIoctl_(fd, request, bits) : ::ioctl(fd, request, bits);
  };
  // A driver without modem lines (a pseudo-terminal) has no UART either: its break would be
  // taken and go nowhere, so it is refused with the lines.
  int bits = 0;
  if (call(TIOCMGET, &bits) != 0) {
    const int err = errno;
    if (err == ENOTTY || err == EINVAL) {
      why = pseudo ? "a pseudo-terminal has no modem lines and carries no break"
                   : path_ + " has no modem lines";
      return ControlResult::kNoControl;
    }
    why = std::strerror(err);
    return ControlResult::kFailed;
  }
  int result = 0;
  if (which == LineControl::kBreak) {
    result = call(on ? TIOCSBRK : TIOCCBRK, nullptr);
  } else {
    int line = which == LineControl::kDtr ? TIOCM_DTR : TIOCM_RTS;
    result = call(on ? TIOCMBIS : TIOCMBIC, &line);
  }
  if (result != 0) {
    why = std::strerror(errno);
    return ControlResult::kFailed;
  }
  return ControlResult::kDone;
}

}  // namespace tav
