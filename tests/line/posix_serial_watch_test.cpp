// The termios port's idle watch on a pseudo-terminal pair: the bytes that end a watch are read
// by its end, in order, without a wake of the program; the device stays the program's until it
// goes on to something else; a hang-up during a watch.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "line/posix_serial_port.h"
#include "line/pty_fixture.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

using namespace pty_test;

TEST_F(PosixSerialPortTest, BytesThatEndAnIdleWatchAreReadByItsEndInOrder) {
  Pty pty;
  port.OpenDevice(pty.path);
  ASSERT_EQ(::write(pty.master, "abc", 3), 3);
  ASSERT_TRUE(WaitUntil(port, [&] { return port.Waiting() == 3; }));
  const int watched = port.BeginIdleWatch();
  ASSERT_GE(watched, 0);
  ASSERT_EQ(::write(pty.master, "def", 3), 3);
  pollfd device = {watched, POLLIN, 0};
  ASSERT_EQ(::poll(&device, 1, 2000), 1);
  // The reception thread leaves them to the watch: no hand-over wakes the program.
  pollfd wake = {port.WakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 50), 0);
  port.EndIdleWatch(true);
  EXPECT_EQ(port.Waiting(), 6u);
  EXPECT_EQ(port.Take(6), "abcdef");
  // Until the program goes on to something else the device stays its own: the thread is not
  // woken by a byte.
  ASSERT_EQ(::write(pty.master, "g", 1), 1);
  EXPECT_EQ(::poll(&wake, 1, 50), 0);
  // A new watch finds it: its end reads it.
  ASSERT_EQ(port.BeginIdleWatch(), watched);
  ASSERT_EQ(::poll(&device, 1, 2000), 1);
  port.EndIdleWatch(true);
  EXPECT_EQ(port.Take(port.Waiting()), "g");
  // After the program went on, the thread reads again.
  port.HandBackLater();
  ASSERT_EQ(::write(pty.master, "h", 1), 1);
  EXPECT_EQ(::poll(&wake, 1, 2000), 1);
  std::string got;
  EXPECT_TRUE(WaitUntil(port, [&] {
    got += port.Take(port.Waiting());
    return got == "h";
  }));
  EXPECT_TRUE(failures.codes.empty());
}

// The hand-back's timer rings during a watch that began before it: the device stays the
// watch's, and the bytes that end it are its own.
TEST_F(PosixSerialPortTest, AWatchBegunBeforeTheHandBackKeepsTheDevice) {
  Pty pty;
  port.OpenDevice(pty.path);
  const int watched = port.BeginIdleWatch();
  ASSERT_GE(watched, 0);
  port.EndIdleWatch(false);
  port.HandBackLater();
  ASSERT_EQ(port.BeginIdleWatch(), watched);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));  // past the hand-back's time
  ASSERT_EQ(::write(pty.master, "x", 1), 1);
  pollfd device = {watched, POLLIN, 0};
  ASSERT_EQ(::poll(&device, 1, 2000), 1);
  pollfd wake = {port.WakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 50), 0) << "the thread took the watch's byte";
  port.EndIdleWatch(true);
  EXPECT_EQ(port.Take(port.Waiting()), "x");
}

TEST_F(PosixSerialPortTest, AHangUpDuringAnIdleWatchIsOneLossAndEndsTheWatching) {
  Pty pty;
  port.OpenDevice(pty.path);
  const int watched = port.BeginIdleWatch();
  ASSERT_GE(watched, 0);
  ::close(pty.master);
  pty.master = -1;
  pollfd device = {watched, POLLIN, 0};
  ASSERT_EQ(::poll(&device, 1, 2000), 1);
  port.EndIdleWatch(true);
  ASSERT_TRUE(WaitUntil(port, [&] {
    port.Waiting();
    return !failures.codes.empty();
  }));
  EXPECT_EQ(failures.codes, std::vector<int>{kDeviceIoError});
  // A device that is gone is not watched: the wait would wake at once, again and again.
  EXPECT_EQ(port.BeginIdleWatch(), -1);
  port.EndIdleWatch(false);
  EXPECT_EQ(port.LineLosses(), 1u);
}

}  // namespace
}  // namespace tav
