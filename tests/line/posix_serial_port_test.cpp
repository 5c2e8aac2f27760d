// The termios serial port on pseudo-terminal pairs: settings, reception, sending, locking, a
// vanishing device that comes back under the same name, and the settings restored at close.
#include "line/posix_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/fakes.h"
#include "line/ending_events.h"
#include "line/pty_fixture.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

using namespace pty_test;

TEST_F(PosixSerialPortTest, OpensRaw9600EightNOneWithoutFlowControl) {
  Pty pty(/*raw=*/false);
  port.OpenDevice(pty.path);
  ASSERT_TRUE(port.IsOpen());
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(::cfgetispeed(&t), B9600);
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_TRUE(failures.codes.empty());
}

TEST_F(PosixSerialPortTest, CloseRestoresTheOriginalSettings) {
  Pty pty(/*raw=*/false);
  termios before{};
  ::tcgetattr(pty.slave, &before);
  port.OpenDevice(pty.path);
  port.Close();
  termios after{};
  ::tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // All but HUPCL, which the close keeps set: it hangs up (see TheCloseHangsUpUnless...).
  EXPECT_EQ(after.c_cflag & ~HUPCL, before.c_cflag & ~HUPCL);
  EXPECT_NE(after.c_cflag & HUPCL, 0u);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PosixSerialPortTest, BoardBytesArriveInOrderAndWakeThePoll) {
  Pty pty;
  port.OpenDevice(pty.path);
  const std::string sent = "TAV-BIOS\r\n" + AllByteValues();
  ASSERT_EQ(::write(pty.master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  pollfd p = {port.WakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 2000), 1);
  std::string got;
  WaitUntil(port, [&] {
    got += port.Take(port.Waiting());
    return got.size() >= sent.size();
  });
  EXPECT_EQ(got, sent);
  EXPECT_EQ(port.Waiting(), 0u);
  // Waiting and Take leave the wake descriptor quiet until new bytes come.
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(PosixSerialPortTest, TakeGivesAtMostWhatWasAsked) {
  Pty pty;
  port.OpenDevice(pty.path);
  ASSERT_EQ(::write(pty.master, "abcdef", 6), 6);
  ASSERT_TRUE(WaitUntil(port, [&] { return port.Waiting() == 6; }));
  EXPECT_EQ(port.Take(2), "ab");
  EXPECT_EQ(port.Waiting(), 4u);
  EXPECT_EQ(port.Take(100), "cdef");
}

TEST_F(PosixSerialPortTest, BurstLongerThan64KiBArrivesWholeWhileNobodyReads) {
  Pty pty;
  port.OpenDevice(pty.path);
  std::string burst;
  for (int i = 0; i < 100 * 1024; ++i) burst.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
  // The kernel holds only a few KiB: this write ends only because the port drains in the back.
  std::thread board([&] { WriteAll(pty.master, burst); });
  board.join();
  ASSERT_TRUE(WaitUntil(port, [&] { return port.Waiting() == burst.size(); }));
  EXPECT_EQ(port.Take(burst.size()), burst);
  EXPECT_TRUE(failures.codes.empty());
}

TEST_F(PosixSerialPortTest, PseudoTerminalWriterWaitsWhileTheRingIsFull) {
  Pty pty;
  port.OpenDevice(pty.path);
  const size_t sent = 3 * PosixSerialPort::kReceiveBufferSize + 123;
  std::string burst;
  for (size_t i = 0; i < sent; ++i) burst += static_cast<char>(i * 7 % 251);
  std::thread board([&] { WriteAll(pty.master, burst); });
  std::string got;
  ASSERT_TRUE(WaitUntil(port, [&] {
    got += port.Take(port.Waiting());
    return got.size() >= sent;
  }));
  board.join();
  EXPECT_TRUE(got == burst) << "no byte lost, none out of order";
  EXPECT_TRUE(failures.codes.empty());
}

TEST_F(PosixSerialPortTest, OverflowIsReportedOnceAtTheNextOperation) {
  Pty pty;
  port.SetDropWhenFull(true);
  port.OpenDevice(pty.path);
  const size_t sent = PosixSerialPort::kReceiveBufferSize + 4096;
  std::string burst(sent, 'x');
  std::thread board([&] { WriteAll(pty.master, burst); });
  board.join();
  // The last bytes may still sit in the kernel when the writer is done: wait for the drop.
  ASSERT_TRUE(WaitUntil(port, [&] {
    port.Waiting();
    return !failures.codes.empty();
  }));
  EXPECT_EQ(failures.codes, std::vector<int>{kComBufferOverflow});
  EXPECT_EQ(port.Waiting(), PosixSerialPort::kReceiveBufferSize);
  // What the buffer kept can still be taken, and the overflow is not raised again.
  EXPECT_EQ(port.Take(sent).size(), PosixSerialPort::kReceiveBufferSize);
  EXPECT_EQ(failures.codes.size(), 1u);
}

TEST_F(PosixSerialPortTest, WriteReachesTheBoard) {
  Pty pty;
  port.OpenDevice(pty.path);
  port.Write("U100,2.\r");
  port.Write(std::string("\0\xff", 2));
  EXPECT_EQ(ReadBoard(pty.master, 10), std::string("U100,2.\r\0\xff", 10));
}

// The board goes away while a write waits for it to read: the write that meets the hang-up
// reports the loss before it returns, and the reception thread, noticing the same hang-up, adds
// no second report.
TEST_F(PosixSerialPortTest, WriteWaitingWhenTheDeviceVanishesReportsTheLossOnce) {
  Pty pty;
  port.OpenDevice(pty.path);
  // Nobody reads the board's side, so the write waits once the kernel's few KiB are full; the
  // board's side closes while it waits.
  std::thread board([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pty.CloseAll();
  });
  port.Write(std::string(1 << 20, 'x'));
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceIoError});
  board.join();
  // The reception thread wakes the program once it has seen the hang-up too.
  pollfd woken = {port.WakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&woken, 1, 2000), 1);
  port.Waiting();
  port.Write("lost");
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceIoError});
  EXPECT_EQ(port.LineLosses(), 1u) << "one loss, though both the write and the thread saw it";
}

TEST_F(PosixSerialPortTest, StuckLineIsReportedOnceAndLaterWritesDoNotWait) {
  Pty pty;
  port.SetWriteStallLimit(200);
  port.OpenDevice(pty.path);
  // Nobody reads the board's side: the first write fills the line and is given up.
  port.Write(std::string(1 << 20, 'x'));
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceIoError});
  // The rest of a transmit is dropped without a report per piece (and without waiting for each).
  for (int piece = 0; piece < 20; ++piece) port.Write(std::string(1024, 'y'));
  EXPECT_EQ(failures.codes.size(), 1u);
  // Once the board reads again, a write goes through, and a later stall is a new report.
  while (!ReadBoard(pty.master, 1 << 16, 100).empty()) {
  }
  port.Write("ok");
  EXPECT_NE(ReadBoard(pty.master, 2).find("ok"), std::string::npos);
  port.Write(std::string(1 << 20, 'z'));
  EXPECT_EQ(failures.codes, (std::vector<int>{kDeviceIoError, kDeviceIoError}));
}

TEST_F(PosixSerialPortTest, AnEventEndsAWriteWaitingOnAStuckLine) {
  Pty pty;
  test::EndingEvents events;
  port.SetPauseEvents(&events);
  port.SetWriteStallLimit(20000);
  port.OpenDevice(pty.path);
  std::thread signal([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    events.Fire();
  });
  const auto start = SteadyClock::now();
  // Nobody reads the board's side: the write waits until the event comes.
  EXPECT_THROW(port.Write(std::string(1 << 20, 'x')), ProgramEnd);
  signal.join();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(10));  // the stall limit is 20 s
  EXPECT_TRUE(failures.codes.empty());
  port.Close();  // and the port still closes at once, its unsent bytes dropped
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PosixSerialPortTest, MissingDeviceIsUnavailable) {
  port.OpenDevice("/nonexistent/ttyTAV");
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable});
  EXPECT_FALSE(port.IsOpen());
  // A port that failed to open does nothing and raises nothing more.
  EXPECT_EQ(port.Waiting(), 0u);
  port.Write("H");
  EXPECT_EQ(failures.codes.size(), 1u);
}

TEST_F(PosixSerialPortTest, ANonTerminalIsUnavailable) {
  port.OpenDevice("/dev/null");
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable});
}

TEST_F(PosixSerialPortTest, PortInUseIsUnavailableUntilClosed) {
  Pty pty;
  port.OpenDevice(pty.path);
  test::RecordingFailures other;
  PosixSerialPort second;
  second.SetFailureSink(&other);
  second.OpenDevice(pty.path);
  EXPECT_EQ(other.codes, std::vector<int>{kDeviceUnavailable});
  EXPECT_FALSE(second.IsOpen());
  port.Close();
  second.OpenDevice(pty.path);
  EXPECT_TRUE(second.IsOpen());
  EXPECT_EQ(other.codes.size(), 1u);
}

TEST(PosixSerialPortNames, ComPortsNameTheirDevices) {
  ::setenv("TAVTERM_COM2", "/tmp/board-link", 1);
  ::unsetenv("TAVTERM_COM3");
  ::setenv("TAVTERM_COM4", "", 1);
  EXPECT_EQ(PosixSerialPort::DevicePath(2), "/tmp/board-link");
  EXPECT_EQ(PosixSerialPort::DevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(PosixSerialPort::DevicePath(4), "/dev/ttyS3");
  ::unsetenv("TAVTERM_COM2");
  ::unsetenv("TAVTERM_COM4");
  EXPECT_EQ(PosixSerialPort::DevicePath(1), "/dev/ttyS0");
}

TEST_F(PosixSerialPortTest, OpenByNumberUsesTheNamedDevice) {
  ::setenv("TAVTERM_COM3", "/nonexistent/ttyCOM3", 1);
  port.Open(3);
  ::unsetenv("TAVTERM_COM3");
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable});
}

// The board goes away (its simulator ends) and comes back on a new pseudo-terminal that the
// same link name points at: one device error, typed bytes dropped meanwhile, then the session
// goes on by itself.
TEST_F(PosixSerialPortTest, VanishedDeviceReportsOnceAndReconnectsUnderTheSameName) {
  auto dir = std::filesystem::temp_directory_path() / ("tav-serial-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto link = dir / "com1";
  std::filesystem::remove(link);
  auto first = std::make_unique<Pty>();
  std::filesystem::create_symlink(first->path, link);
  port.OpenDevice(link.string());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.LineLosses(), 0u);

  first->CloseAll();
  // A program asleep on the wake descriptor is woken to report the loss.
  pollfd woken = {port.WakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&woken, 1, 2000), 1);
  ASSERT_TRUE(WaitUntil(port, [&] {
    port.Waiting();
    return !failures.codes.empty();
  }));
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceIoError});
  port.Write("lost");
  EXPECT_EQ(port.Waiting(), 0u);
  EXPECT_EQ(port.Take(10), "");
  EXPECT_EQ(failures.codes.size(), 1u);

  Pty second;
  std::filesystem::remove(link);
  std::filesystem::create_symlink(second.path, link);
  ASSERT_EQ(::write(second.master, "back", 4), 4);
  std::string got;
  EXPECT_TRUE(WaitUntil(
      port,
      [&] {
        got += port.Take(port.Waiting());
        return got == "back";
      },
      3000));
  EXPECT_EQ(got, "back");
  port.Write("ok");
  EXPECT_EQ(ReadBoard(second.master, 2), "ok");
  EXPECT_EQ(failures.codes.size(), 1u);
  EXPECT_EQ(port.LineLosses(), 1u);
  port.Close();
  std::filesystem::remove_all(dir);
}

// The ioctls of the modem lines and the break, recorded in place of the driver's.
std::vector<std::pair<unsigned long, int>> g_controlCalls;
int RecordControl(int, unsigned long request, int* bits) {
  g_controlCalls.emplace_back(request, bits != nullptr ? *bits : -1);
  return 0;
}

TEST_F(PosixSerialPortTest, ModemLinesAndBreakGoThroughTheirIoctlsAndAPtyHasNone) {
  Pty pty;
  port.OpenDevice(pty.path);
  ASSERT_TRUE(port.IsOpen());
  std::string why;
  EXPECT_EQ(port.SetControl(LineControl::kDtr, false, why), ControlResult::kNoControl);
  EXPECT_EQ(why, "a pseudo-terminal has no modem lines and carries no break");
  EXPECT_EQ(port.SetControl(LineControl::kBreak, true, why), ControlResult::kNoControl);

  port.SetControlIoctl(RecordControl);
  g_controlCalls.clear();
  for (auto [which, on] : {std::pair{LineControl::kDtr, false},
                           {LineControl::kDtr, true},
                           {LineControl::kRts, false},
                           {LineControl::kBreak, true},
                           {LineControl::kBreak, false}})
    EXPECT_EQ(port.SetControl(which, on, why), ControlResult::kDone) << why;
  const std::vector<std::pair<unsigned long, int>> calls = {
      {TIOCMGET, 0}, {TIOCMBIC, TIOCM_DTR}, {TIOCMGET, 0}, {TIOCMBIS, TIOCM_DTR},
      {TIOCMGET, 0}, {TIOCMBIC, TIOCM_RTS}, {TIOCMGET, 0}, {TIOCSBRK, -1},
      {TIOCMGET, 0}, {TIOCCBRK, -1}};
  EXPECT_EQ(g_controlCalls, calls);
  port.Close();
  EXPECT_EQ(port.SetControl(LineControl::kDtr, true, why), ControlResult::kFailed);
}

TEST_F(PosixSerialPortTest, TheCloseHangsUpUnlessTheResetIsLeftOut) {
  Pty pty;
  auto hangsUp = [&] {
    termios t{};
    ::tcgetattr(pty.master, &t);  // the slave's settings, as the board's side sees them
    return (t.c_cflag & HUPCL) != 0;
  };
  port.SetNoReset(true);
  port.OpenDevice(pty.path);
  EXPECT_FALSE(hangsUp());
  port.Close();
  EXPECT_FALSE(hangsUp());  // nor after the close: the settings given back keep it
  PosixSerialPort other;
  other.OpenDevice(pty.path);
  EXPECT_TRUE(hangsUp());
  other.Close();
  EXPECT_TRUE(hangsUp());
}

}  // namespace
}  // namespace tav
