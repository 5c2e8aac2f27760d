// Why a serial device would not open, in one line for the user: the facts gathered from the
// device node, the lock files and /proc, and the sentence made of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tav {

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
};

// Where the facts come from; the tests point them at a tree of their own.
struct FactSources {
  std::vector<std::string> lockDirs{"/run/lock", "/var/lock"};
  std::string procDir = "/proc";
};

// Looks at the device (following links) and, for a device in use, at who holds it.
OpenFacts GatherOpenFacts(const std::string& device, int error, const FactSources& from = {});
// The program holding `device`: a flock in /proc/locks, a UUCP lock file LCK..name, or an open
// descriptor in /proc/*/fd, in that order; 0 when none tells. This process never counts.
pid_t FindHolder(const std::string& device, const FactSources& from = {});
// "tavterm: DEVICE: REASON", with what to do about it where there is something to do.
std::string DescribeOpenFailure(const std::string& device, const OpenFacts& facts);
// Only the reason and its remedy for a permission problem (also used by the port listing).
std::string PermissionReason(const OpenFacts& facts);

// The first `most` bytes of a small file (sysfs, /proc, a lock file), "" when it cannot be read.
// Plain read(2): the stream and file-system libraries cost the program a megabyte of its own.
std::string ReadFileStart(const std::string& path, size_t most = 256);

}  // namespace tav
