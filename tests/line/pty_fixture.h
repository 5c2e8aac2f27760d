// The termios port's tests on pseudo-terminal pairs: the pair, the waits, the board's side and
// the fixture with the port and its failures.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "fakes/fakes.h"
#include "line/posix_serial_port.h"

namespace tav::pty_test {

using SteadyClock = std::chrono::steady_clock;

// One pseudo-terminal pair; the test plays the board on the master side.
struct Pty {
  explicit Pty(bool raw = true) {
    char name[256];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    path = name;
    if (raw) {
      termios t{};
      ::tcgetattr(slave, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(slave, TCSANOW, &t);
    }
  }
  ~Pty() { CloseAll(); }
  void CloseAll() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
  }
  int master = -1, slave = -1;
  std::string path;
};

// Calls `done` until it is true or the time is up; between tries waits for received bytes.
inline bool WaitUntil(PosixSerialPort& port, const std::function<bool()>& done, int ms = 3000) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    pollfd p = {port.WakeFd(), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
  return true;
}

// Writes all of `bytes` to the board side, waiting while the line is full; stops if it closes.
inline void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Reads from the board side until `n` bytes are in or the time is up.
inline std::string ReadBoard(int fd, size_t n, int ms = 2000) {
  std::string got;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (got.size() < n && SteadyClock::now() < deadline) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

inline std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

class PosixSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { port.SetFailureSink(&failures); }
  test::RecordingFailures failures;
  PosixSerialPort port;
};

}  // namespace tav::pty_test
