// Why a device would not open: the sentence for each kind of failure, and the facts behind it
// found on a real system (the group of the node, lock files, flocks and open descriptors).
#include "line/open_failure.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fakes/fakes.h"
#include "line/posix_serial_port.h"

namespace tav {
namespace {

namespace fs = std::filesystem;

TEST(OpenFailure, EachReasonInOneLine) {
  const std::string d = "/dev/ttyUSB0";
  auto facts = [](int error) {
    OpenFacts f;
    f.error = error;
    return f;
  };
  OpenFacts dialout = facts(EACCES);
  dialout.mode = 0660, dialout.group = "dialout", dialout.groupMayUse = true;
  OpenFacts addedSinceLogin = dialout;
  addedSinceLogin.groupOnLogin = true;
  OpenFacts closed = facts(EACCES);
  closed.mode = 0, closed.group = "tty";
  OpenFacts inGroupButMode = dialout;  // the group is ours: the group is not what stops us
  inGroupButMode.inGroup = true, inGroupButMode.mode = 0600;
  OpenFacts heldBy = facts(EWOULDBLOCK);
  heldBy.holder = 4321, heldBy.holderName = "picocom";
  const struct {
    OpenFacts facts;
    std::string line;
  } cases[] = {
      {facts(ENOENT),
       "tavterm: /dev/ttyUSB0: no such device (is it plugged in? 'tavterm --list-ports' "
       "lists the serial devices)"},
      {dialout,
       "tavterm: /dev/ttyUSB0: permission denied; the device belongs to group dialout: "
       "add yourself with 'sudo usermod -aG dialout $USER', then log in again"},
      {addedSinceLogin,
       "tavterm: /dev/ttyUSB0: permission denied; you were added to group "
       "dialout after logging in: log in again"},
      {closed,
       "tavterm: /dev/ttyUSB0: permission denied (mode 0000, group tty): neither you nor "
       "your groups may read and write it"},
      {inGroupButMode,
       "tavterm: /dev/ttyUSB0: permission denied (mode 0600, group dialout): "
       "neither you nor your groups may read and write it"},
      {heldBy,
       "tavterm: /dev/ttyUSB0: held by another program (pid 4321, picocom); end it or "
       "choose another device"},
      {facts(EBUSY),
       "tavterm: /dev/ttyUSB0: held by another program; end it or choose another device"},
      {facts(ENOTTY),
       "tavterm: /dev/ttyUSB0: not a terminal (a serial device is a tty, such as /dev/ttyUSB0)"},
      {facts(EIO),
       "tavterm: /dev/ttyUSB0: the device does not respond (a ttyS port "
       "without a UART behind it, or a failing adapter)"},
      {facts(ELOOP), "tavterm: /dev/ttyUSB0: " + std::string(std::strerror(ELOOP))},
      {facts(kOwnTerminal), "tavterm: /dev/ttyUSB0: this is the terminal tavterm runs in"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeOpenFailure(d, c.facts), c.line) << c.facts.error;
  }
}

// A directory of the test's own, removed at the end.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tav-open-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

TEST(OpenFailure, DeviceOfTheDialoutGroupGetsTheGroupHint) {
  const group* g = ::getgrnam("dialout");
  if (g == nullptr || ::geteuid() != 0) GTEST_SKIP() << "needs root and a dialout group";
  TempDir dir;
  const std::string node = dir.path + "/ttyUSB0";
  std::ofstream(node).put('x');
  ASSERT_EQ(::chown(node.c_str(), 0, g->gr_gid), 0);
  ASSERT_EQ(::chmod(node.c_str(), 0660), 0);
  const OpenFacts f = GatherOpenFacts(node, EACCES);
  EXPECT_EQ(f.group, "dialout");
  EXPECT_TRUE(f.groupMayUse);
  EXPECT_FALSE(f.inGroup);  // root has only its own group here
  EXPECT_NE(DescribeOpenFailure(node, f).find("sudo usermod -aG dialout $USER"), std::string::npos);
}

// A process that holds the slave of a pseudo-terminal until the test ends it.
struct Holder {
  explicit Holder(bool lock) {
    char name[256];
    int master = -1, slave = -1;
    ::openpty(&master, &slave, name, nullptr, nullptr);
    path = name;
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid = ::fork();
    if (pid == 0) {
      if (lock) ::flock(slave, LOCK_EX);
      char one = 1;
      [[maybe_unused]] ssize_t w = ::write(ready[1], &one, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(slave);
    ::close(ready[1]);
    char got = 0;
    [[maybe_unused]] ssize_t r = ::read(ready[0], &got, 1);
    ::close(ready[0]);
    masterFd = master;
  }
  ~Holder() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(masterFd);
  }
  std::string path;
  pid_t pid = -1;
  int masterFd = -1;
};

FactSources NoLockDirs() {
  FactSources from;
  from.lockDirs.clear();
  return from;
}

TEST(OpenFailure, HolderFoundByItsFlockOrItsDescriptor) {
  for (bool lock : {true, false}) {
    Holder holder(lock);
    EXPECT_EQ(FindHolder(holder.path, NoLockDirs()), holder.pid) << lock;
  }
}

// /proc/locks alone (a /proc without process folders): the flock on the node's inode names the
// holder; a waiter for the lock, and a lock on another inode, do not.
TEST(OpenFailure, HolderReadFromTheLockTable) {
  TempDir proc, devices;
  const std::string node = devices.path + "/ttyUSB0";
  std::ofstream(node).put('x');
  struct stat st {};
  ASSERT_EQ(::stat(node.c_str(), &st), 0);
  char where[64];
  std::snprintf(where, sizeof where, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  const pid_t parent = ::getppid();  // alive, and not this process
  std::ofstream(proc.path + "/locks")
      << "1: POSIX  ADVISORY  WRITE 1 00:00:1 0 EOF\n"
      << "2: FLOCK  ADVISORY  WRITE " << parent << " " << where << "9 0 EOF\n"
      << "3: -> FLOCK  ADVISORY  WRITE 1 " << where << " 0 EOF\n";
  FactSources from = NoLockDirs();
  from.procDir = proc.path;
  EXPECT_EQ(FindHolder(node, from), 0);
  std::ofstream(proc.path + "/locks", std::ios::app)
      << "4: FLOCK  ADVISORY  WRITE " << parent << " " << where << " 0 EOF\n";
  EXPECT_EQ(FindHolder(node, from), parent);
}

// A lock file only claims: its pid is named when /proc shows that process with the device open.
// One that names another process (an unrelated live one, or one long gone) is reported as such,
// and the real holder is still looked for.
TEST(OpenFailure, LockFilePidNamedOnlyWhenItHasTheDeviceOpen) {
  Holder holder(/*lock=*/false);
  const std::string base = holder.path.substr(holder.path.rfind('/') + 1);
  std::string flat = holder.path;
  std::replace(flat.begin(), flat.end(), '/', '_');
  TempDir locks;
  FactSources from;
  from.lockDirs = {locks.path};
  const pid_t unrelated = ::getppid();  // alive, without the device
  struct {
    const char* what;
    std::string lockFile;
    std::string content;
    pid_t holder;
    pid_t stalePid;
  } cases[] = {
      {"an unrelated live process", "LCK.." + base, std::to_string(unrelated) + "\n", holder.pid,
       unrelated},
      {"a process long gone", "LCK.." + flat, "2147483000\n", holder.pid, 2147483000},
      {"the holder itself", "LCK.." + base, "     " + std::to_string(holder.pid) + "\n", holder.pid,
       0},
  };
  for (const auto& c : cases) {
    fs::remove_all(locks.path);
    fs::create_directories(locks.path);
    std::ofstream(locks.path + "/" + c.lockFile) << c.content;
    StaleLock stale;
    EXPECT_EQ(FindHolder(holder.path, from, &stale), c.holder) << c.what;
    EXPECT_EQ(stale.pid, c.stalePid) << c.what;
    EXPECT_EQ(stale.path, c.stalePid != 0 ? locks.path + "/" + c.lockFile : "") << c.what;
  }
  // Where /proc tells nothing (no process folders), the lock file's pid is not named.
  TempDir emptyProc;
  from.procDir = emptyProc.path;
  StaleLock stale;
  EXPECT_EQ(FindHolder(holder.path, from, &stale), 0);
  EXPECT_EQ(stale.pid, holder.pid);

  OpenFacts f;
  f.error = EBUSY;
  f.holder = 4321, f.holderName = "picocom";
  f.staleLock = {"/run/lock/LCK..ttyUSB0", 1};
  EXPECT_EQ(DescribeOpenFailure("/dev/ttyUSB0", f),
            "tavterm: /dev/ttyUSB0: held by another program (pid 4321, picocom); end it or "
            "choose another device; a lock file (/run/lock/LCK..ttyUSB0) names pid 1, which does "
            "not have the device open");
}

// Through the port itself: what its OpenFailure says after each failed open, and nothing after
// a good one.
TEST(OpenFailure, ThePortSaysWhyItsOpenFailed) {
  test::RecordingFailures failures;
  PosixSerialPort port;
  port.SetFailureSink(&failures);
  TempDir dir;
  const std::string file = dir.path + "/plain";
  std::ofstream(file).put('x');

  port.OpenDevice(dir.path + "/missing");
  EXPECT_EQ(port.OpenFailure().find("tavterm: " + dir.path + "/missing: no such device"), 0u)
      << port.OpenFailure();
  port.OpenDevice(file);
  EXPECT_EQ(port.OpenFailure(), "tavterm: " + file +
                                    ": not a terminal (a serial device is a tty, such as "
                                    "/dev/ttyUSB0)");
  {
    Holder holder(/*lock=*/true);
    port.OpenDevice(holder.path);
    EXPECT_EQ(
        port.OpenFailure().find("tavterm: " + holder.path + ": held by another program (pid " +
                                std::to_string(holder.pid) + ", "),
        0u)
        << port.OpenFailure();
    EXPECT_FALSE(port.IsOpen());
  }
  EXPECT_EQ(failures.codes, (std::vector<int>{68, 68, 68}));

  Holder free(/*lock=*/false);
  port.OpenDevice(free.path);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.OpenFailure(), "");
  port.Close();
}

}  // namespace
}  // namespace tav
