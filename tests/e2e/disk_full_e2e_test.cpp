// A full disk under the disk keys: /dev/full named as the file of a receive and as the session
// log; one bar for a refused write, the receive ended with what reached the file, the log closed.
// A log at the file-size limit fails as a full disk, and the session goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

// A file that can take no byte (/dev/full under a name in the working directory).
class DiskFull : public testing::Test {
 protected:
  void SetUp() override {
    const int fd = ::open("/dev/full", O_WRONLY);
    const bool full = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0) ::close(fd);
    if (!full) GTEST_SKIP() << "no /dev/full that refuses writes";
    fs::create_symlink("/dev/full", r.Path("full.bin"));
    ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  }

  SessionRig r{{"--echo", "--no-pacing"}};
  Terminal& t = r.t;
};

// One byte asked for, one write refused: one bar, one key, and the receive is over, with a
// message that tells how much of it reached the file. The bar stands below the dialog's last
// line, with the help box shown or hidden.
TEST_F(DiskFull, ReceiveReportsTheFullDiskAndEnds) {
  for (const bool helpShown : {true, false}) {
    SCOPED_TRACE(helpShown);
    const int top = helpShown ? 9 : 2;
    r.Receive("full.bin", "4096", "1");
    // The dialog's lines stay as they were, the bar under them.
    auto command = [&] {
      for (int row = top; row <= 22; ++row) {
        if (t.RowText(row) == PaddedRow("U4096,1.  wait ...")) return row;
      }
      return 0;
    };
    ASSERT_TRUE(t.WaitUntil([&] {
      const int row = command();
      return row > 0 && t.RowText(row + 2) == CentredRow("Disk full") &&
             t.BackgroundRow(row + 3) == std::string(80, '4');
    })) << t.ScreenText();
    const int row = command();
    EXPECT_EQ(t.RowText(row - 3), PaddedRow("Name of file to write to: full.bin"));
    EXPECT_EQ(t.RowText(row - 1), PaddedRow("Number of bytes to upload: 1"));
    t.Send("k");
    const std::string message = "Write failed: 0 of the 1 bytes received reached FULL.BIN";
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(top) == PaddedRow(message); }))
        << t.ScreenText();
    EXPECT_EQ(t.RowText(1), IdleStatusLine());
    t.Send("a");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(top + 1) == PaddedRow("aa"); }))
        << t.ScreenText();
    if (helpShown) {
      t.Send("\x08");  // the help box goes, and the area is cleared
      ASSERT_TRUE(t.WaitUntil([&] { return !HelpBoxShown(t) && t.RowText(2) == Blank(80); }))
          << t.ScreenText();
    }
  }
}

// Many pieces refused by a full disk: one bar for the whole receive, which runs to its end.
TEST_F(DiskFull, ReceiveOfManyPiecesRaisesOneBar) {
  r.Receive("full.bin", "0", "65536");
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, "Disk full"); })) << t.ScreenText();
  t.Send("k");
  const std::string message = "Write failed: 0 of the 65536 bytes received reached FULL.BIN";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow(message); }, 20000))
      << t.ScreenText();
  EXPECT_EQ(RowHolding(t, "Disk full"), 0);
}

// The first piece the log cannot take shows its bar and closes the log: the status line shows
// it closed, a message on the cleared area names it and what it holds, and the board's further
// output raises nothing.
TEST_F(DiskFull, LogClosesAtTheFirstRefusedWrite) {
  r.OpenLog("full.bin");
  t.Send("a");
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, "Disk full"); })) << t.ScreenText();
  t.Send("k");  // taken by the acknowledgement: it never reaches the board
  const std::string message = "Log closed after a failed write: FULL.BIN holds 0 bytes";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow(message); })) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(9).substr(0, message.size()), std::string(message.size(), 'c'));
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_FALSE(LogLit(t));
  t.Send("b");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(10) == PaddedRow("bb"); })) << t.ScreenText();
  t.Pump(200);
  EXPECT_EQ(RowHolding(t, "Disk full"), 0);
  EXPECT_EQ(t.RowText(9), PaddedRow(message));
}

// The file-size limit (ulimit -f) of a session whose log is already that long: the write fails
// (SIGXFSZ is ignored), the full disk's bar and the closed log are told, and the session goes on.
// The limit is set for the programs the rig starts, then taken back from the test.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  void Restore() { ::setrlimit(RLIMIT_FSIZE, &saved); }
  ~FileSizeLimit() { Restore(); }
  rlimit saved{};
};

TEST(FileSizeLimitE2E, LogAtTheLimitClosesAsOnAFullDisk) {
  FileSizeLimit limit(4096);
  SessionRig r{{"--echo", "--no-pacing"}};
  limit.Restore();
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  WriteFileBytes(r.Path("big.log"), std::string(4096, 'x'));
  r.OpenLog("big.log");
  t.Send("a");
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, "Disk full"); })) << t.ScreenText();
  t.Send("k");
  const std::string message = "Log closed after a failed write: BIG.LOG holds 4096 bytes";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow(message); })) << t.ScreenText();
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(LogLit(t));
  t.Send("b");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(10) == PaddedRow("bb"); })) << t.ScreenText();
  EXPECT_EQ(r.File("big.log"), std::string(4096, 'x'));
}

}  // namespace
}  // namespace tav::e2e
