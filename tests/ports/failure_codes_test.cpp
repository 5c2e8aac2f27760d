// Host errors to failure codes, from real failing operations on a temporary directory.
#include "ports/failure_codes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace tav {
namespace {

// A scratch directory holding one plain file, removed afterwards.
class FailureCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tavterm-codes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir + "/MEM.BIN";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // One row leaves the file read-only, so the mode is put back before the directory is removed.
  void TearDown() override {
    ::chmod(file.c_str(), 0644);
    std::filesystem::remove_all(dir);
  }

  std::string dir, file;
};

// The failure code of an open(2) that is meant to fail.
int OpenCode(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags, 0644);
  // An open that succeeds gives 0, which no row expects, so the row fails instead of passing
  // unnoticed.
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  // The path goes along with errno because ENOENT alone cannot tell the cases apart: a missing
  // file, a missing directory and an empty name all give it, yet each has its own code.
  return OpenFailureCode(path, errno);
}

// The failure code of a write(2) that is meant to fail.
int WriteCode(int fd, HostOp op) {
  // A write that returns 0 sets no errno, so clearing it keeps an older error from being reported
  // as this one.
  errno = 0;
  if (::write(fd, "x", 1) == 1) return 0;
  return FailureCodeForErrno(errno, op);
}

// One failing operation and the code it must give. The function returns that code, 0 if the
// operation succeeded after all, or -1 if its setup failed, and neither of those is ever wanted.
struct Row {
  const char* what;
  int want;
  std::function<int(const std::string& dir, const std::string& file)> fails;
  bool needsPermissionChecks = false;
};

TEST_F(FailureCodes, RealFailuresGiveTheirCodes) {
  // The rows share one directory and one file and run in this order, so a change one of them makes
  // to the file is seen by those after it.
  const Row rows[] = {
      {"a missing file", kFileNotFound,
       [](auto& d, auto&) { return OpenCode(d + "/NOFILE.BIN", O_RDONLY); }},
      {"a missing directory", kPathNotFound,
       [](auto& d, auto&) { return OpenCode(d + "/NODIR/MEM.BIN", O_WRONLY | O_CREAT); }},
      {"a file used as a directory", kPathNotFound,
       [](auto&, auto& f) { return OpenCode(f + "/MEM.BIN", O_RDONLY); }},
      {"an empty name", kBadFileName, [](auto&, auto&) { return OpenCode("", O_RDONLY); }},
      {"a directory opened as a file for writing", kPathFileAccess,
       [](auto& d, auto&) { return OpenCode(d, O_WRONLY); }},
      {"a read-only file opened for writing", kPathFileAccess,
       [](auto&, auto& f) {
         ::chmod(f.c_str(), 0444);
         return OpenCode(f, O_WRONLY);
       },
       true},
      {"a write to a full disk", kDiskFull,
       [](auto&, auto&) {
         // This Linux device opens normally but fails every write with ENOSPC, which gives a full
         // disk without filling one.
         const int fd = ::open("/dev/full", O_WRONLY);
         if (fd < 0) return -1;
         const int code = WriteCode(fd, HostOp::kWrite);
         ::close(fd);
         return code;
       }},
      {"a write to a file that is not open", kFileNotOpen,
       [](auto&, auto& f) {
         const int fd = ::open(f.c_str(), O_WRONLY);
         ::close(fd);
         // The descriptor is closed, so the write fails with EBADF. If the read-only mode from the
         // row above stops the open, the descriptor is -1 and the error is the same.
         return WriteCode(fd, HostOp::kWrite);
       }},
      {"a file locked by another open", kAccessDenied,
       [](auto&, auto& f) {
         // flock locks belong to the open file description, so two separate opens conflict even
         // within one process. A dup of the first would share its lock and the second call would
         // succeed.
         const int first = ::open(f.c_str(), O_RDONLY), second = ::open(f.c_str(), O_RDONLY);
         ::flock(first, LOCK_EX | LOCK_NB);
         const int rc = ::flock(second, LOCK_EX | LOCK_NB);
         // The code is taken before the two closes, which could change errno.
         const int code = rc == 0 ? 0 : FailureCodeForErrno(errno, HostOp::kOpen);
         ::close(first), ::close(second);
         return code;
       }},
      {"a serial device locked by another program", kDeviceUnavailable,
       [](auto&, auto& f) {
         // The same lock conflict as above. Only the HostOp differs, and it turns kAccessDenied
         // into kDeviceUnavailable.
         const int first = ::open(f.c_str(), O_RDONLY), second = ::open(f.c_str(), O_RDONLY);
         ::flock(first, LOCK_EX | LOCK_NB);
         const int rc = ::flock(second, LOCK_EX | LOCK_NB);
         const int code = rc == 0 ? 0 : FailureCodeForErrno(errno, HostOp::kDevice);
         ::close(first), ::close(second);
         return code;
       }},
      {"a serial device that does not exist", kDeviceUnavailable,
       [](auto& d, auto&) {
         const std::string device = d + "/ttyS9";
         const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
         if (fd >= 0) ::close(fd);
         // ENOENT on a device means that the device is unavailable, not that a file was not found.
         return fd >= 0 ? 0 : FailureCodeForErrno(errno, HostOp::kDevice);
       }},
      {"a write to a line whose other end is gone", kDeviceIoError,
       [](auto&, auto&) {
         const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
         if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
         // The name of the line comes from the master, so it must be opened while the master is
         // still open. Closing the master then makes the write fail with EIO.
         const int line = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
         ::close(master);
         const int code = WriteCode(line, HostOp::kDevice);
         ::close(line);
         return code;
       }},
  };
  for (const Row& row : rows) {
    // Root may open a read-only file for writing, so the expected failure would not happen.
    if (row.needsPermissionChecks && ::geteuid() == 0) {
      std::cout << "[ SKIPPED  ] " << row.what << ": permissions do not apply to root\n";
      continue;
    }
    EXPECT_EQ(row.fails(dir, file), row.want) << row.what;
  }
}

TEST(FailureCodeForErrno, TheSameErrorOnADiskFileAndOnTheDevice) {
  struct Case {
    int err, onFile, onDevice;
  };
  // These go straight through the mapping, for errors that are hard to provoke. The last row
  // stands for errors without an entry of their own, and its result still depends on the
  // operation.
  const Case cases[] = {
      {EIO, kMediaError, kDeviceIoError},
      {EBUSY, kAccessDenied, kDeviceUnavailable},
      {EACCES, kPathFileAccess, kDeviceUnavailable},
      {EROFS, kAccessDenied, kDeviceUnavailable},
      {EMFILE, kTooManyFiles, kTooManyFiles},
      {EBADF, kFileNotOpen, kFileNotOpen},
      {ENXIO, kDeviceUnavailable, kDeviceUnavailable},
      {ENOMEDIUM, kDiskNotReady, kDeviceUnavailable},
      {EOWNERDEAD, kPathFileAccess, kDeviceIoError},  // anything else
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureCodeForErrno(c.err, HostOp::kWrite), c.onFile) << c.err;
    EXPECT_EQ(FailureCodeForErrno(c.err, HostOp::kDevice), c.onDevice) << c.err;
  }
}

// Only the text of the name is judged and no file need exist. 0 means acceptable, and a directory
// part is allowed.
TEST(FileNameFailure, EmptyNamesAndWildcardsAreIllegal) {
  EXPECT_EQ(FileNameFailure(""), kBadFileName);
  EXPECT_EQ(FileNameFailure("*.BIN"), kBadFileName);
  EXPECT_EQ(FileNameFailure("MEM?.BIN"), kBadFileName);
  EXPECT_EQ(FileNameFailure("MEM.BIN"), 0);
  EXPECT_EQ(FileNameFailure("data/MEM.BIN"), 0);
}

}  // namespace
}  // namespace tav
