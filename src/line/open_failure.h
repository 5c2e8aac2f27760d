// Why a serial device would not open, in one line for the user: the facts gathered from the
// device node, the lock files and /proc, and the sentence made of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tav {

// Not an errno: the device is the terminal tavterm runs in (refused before it is opened).
inline constexpr int kOwnTerminal = -1;

// Whether `device` (links followed) is the terminal this program runs in: the device of its
// standard input or output, or /dev/tty.
bool IsOwnTerminal(const std::string& device);

// A lock file that names a process which does not have the device open (a stale lock, or one
// left by another program's pid).
struct StaleLock {
  std::string path;
  pid_t pid = 0;
};

// What is known about a device after a failed open.
struct OpenFacts {
  int error = 0;              // the errno of the open, the lock or the terminal check
  int mode = -1;              // the device's permission bits, -1 when unknown
  std::string group;          // the device's group name, "" when unknown
  bool groupMayUse = false;   // the group has read and write permission
  bool inGroup = false;       // this process has that group
  bool groupOnLogin = false;  // the user is listed in the group, but this login lacks it
  pid_t holder = 0;           // the program holding the device, 0 when unknown
  std::string holderName;     // its command name, "" when unknown
  StaleLock staleLock;        // a lock file not believed, pid 0 when none
};

// Where the facts come from; the tests point them at a tree of their own.
struct FactSources {
  std::vector<std::string> lockDirs{"/run/lock", "/var/lock"};
  std::string procDir = "/proc";
};

// Looks at the device (following links) and, for a device in use, at who holds it.
OpenFacts GatherOpenFacts(const std::string& device, int error, const FactSources& from = {});
// The program holding `device`: a flock in /proc/locks, a UUCP lock file LCK..name whose pid
// /proc shows with the device open, or an open descriptor in /proc/*/fd, in that order; 0 when
// none tells. This process never counts. The first lock file whose pid does not have the device
// open goes to `stale` (when given).
pid_t FindHolder(const std::string& device, const FactSources& from = {},
                 StaleLock* stale = nullptr);
// "tavterm: DEVICE: REASON", with what to do about it where there is something to do.
std::string DescribeOpenFailure(const std::string& device, const OpenFacts& facts);
// Only the reason and its remedy for a permission problem (also used by the port listing).
std::string PermissionReason(const OpenFacts& facts);

// The first `most` bytes of a small file (sysfs, /proc, a lock file), "" when it cannot be read.
// Plain read(2): the stream and file-system libraries cost the program a megabyte of its own.
std::string ReadFileStart(const std::string& path, size_t most = 256);

}  // namespace tav
