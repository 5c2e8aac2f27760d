// Gathering why a device would not open (its node, its group, who holds it) and saying it in one
// line with the remedy.
#include "line/open_failure.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/escaped_text.h"

namespace tav {
namespace {

// Gathers evidence about a device that failed to open and turns it into one line of text.
// GatherOpenFacts picks its evidence by errno: permission errors lead to the node's mode and
// groups, busy errors to FindHolder, which tries the kernel's lock table, then lock files, then
// open descriptors. DescribeOpenFailure only words the OpenFacts it is given, so the facts must be
// gathered first. What /proc shows is a snapshot: a process may end between two lookups, and the
// helpers then report nothing found.
bool Alive(pid_t pid) {
  // Signal 0 delivers nothing and only tests the pid; EPERM means the process exists but belongs
  // to another user. Zero and negative pids are refused first, because kill would take them as
  // process groups.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A lock file holds the pid as text (HDB UUCP style) or, in the oldest form, as a binary int.
pid_t PidOfLockFile(const std::string& path) {
  const std::string text = ReadFileStart(path);
  if (text.empty()) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text.c_str(), &end, 10);
  // Text is tried before the binary form, since a short text can have the size of an int: "123"
  // with a newline is four bytes and must read as pid 123. Leading blanks are skipped by strtol.
  if (end != text.c_str() && pid > 0) return static_cast<pid_t>(pid);
  if (text.size() == sizeof(int)) {
    int binary = 0;
    std::memcpy(&binary, text.data(), sizeof binary);
    return binary > 0 ? binary : 0;
  }
  return 0;
}

// The names lock files are given: the device's base name, and its whole path with each '/' as
// '_' (both for the name as given and for the node the links lead to).
std::vector<std::string> LockNames(const std::string& device) {
  std::vector<std::string> paths = {device};
  char real[PATH_MAX];
  if (::realpath(device.c_str(), real) != nullptr && device != real) paths.emplace_back(real);
  std::vector<std::string> names;
  for (const std::string& p : paths) {
    // For /dev/ttyUSB0 the two names are LCK..ttyUSB0 and LCK.._dev_ttyUSB0.
    names.push_back("LCK.." + BaseName(p));
    std::string flat = p;
    std::replace(flat.begin(), flat.end(), '/', '_');
    names.push_back("LCK.." + flat);
  }
  return names;
}

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF" (pid, then major:minor:inode with
// the device numbers in hexadecimal); waiters are marked "->" and are skipped.
pid_t FlockHolder(const struct stat& node, const std::string& procDir) {
  // The default limit of 256 bytes would cut the table after a few locks, so up to 1 MiB is read.
  const std::string locks = ReadFileStart(procDir + "/locks", 1 << 20);
  for (size_t at = 0; at < locks.size();) {
    size_t end = locks.find('\n', at);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(at, end - at);
    at = end + 1;
    if (line.find("->") != std::string::npos) continue;
    long pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long inode = 0;
    // The four skipped words do not count as conversions, so a full match is 4. The sample line
    // above gives pid 1234, major 0, minor 5 and inode 87.
    if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %ld %x:%x:%lu", &pid, &maj, &min, &inode) != 4) {
      continue;
    }
    // The lock table names the locked inode and its file system, hence st_dev here and not the
    // st_rdev that the descriptor search compares.
    if (maj == major(node.st_dev) && min == minor(node.st_dev) && inode == node.st_ino &&
        pid != ::getpid() && Alive(static_cast<pid_t>(pid))) {
      return static_cast<pid_t>(pid);
    }
  }
  return 0;
}

// Whether process `pid` has a descriptor open on the character device `node`.
bool HasOpen(const std::string& procDir, const std::string& pid, const struct stat& node) {
  const std::string fdDir = procDir + "/" + pid + "/fd";
  DIR* fds = ::opendir(fdDir.c_str());
  if (fds == nullptr) return false;  // another user's process, or gone meanwhile
  bool found = false;
  while (const dirent* f = ::readdir(fds)) {
    struct stat st {};
    // stat follows the descriptor's link to the file it has open; a descriptor closed since
    // readdir fails here and is passed over.
    if (f->d_name[0] == '.' || ::stat((fdDir + "/" + f->d_name).c_str(), &st) != 0) continue;
    // Comparing device numbers also finds a process that opened the device through another name or
    // node.
    if (S_ISCHR(st.st_mode) && st.st_rdev == node.st_rdev) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// A process with a descriptor open on the same device node.
pid_t DescriptorHolder(const struct stat& node, const std::string& procDir) {
  DIR* proc = ::opendir(procDir.c_str());
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (found == 0) {
    const dirent* e = ::readdir(proc);
    if (e == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Only names that are numbers to the last character are processes; entries such as "self" or
    // "locks" are passed over.
    if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
    if (HasOpen(procDir, e->d_name, node)) found = static_cast<pid_t>(pid);
  }
  ::closedir(proc);
  return found;
}

// The mask leaves at most four octal digits, which fit the buffer: 0660 prints as "0660". An
// unknown mode of -1 would print as 7777, so the caller tests for it first.
std::string Octal(int mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode) & 07777);
  return text;
}

}  // namespace

bool IsOwnTerminal(const std::string& device) {
  struct stat node {};
  if (::stat(device.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat st {};
    if (::isatty(fd) && ::fstat(fd, &st) == 0 && st.st_rdev == node.st_rdev) return true;
  }
  struct stat tty {};
  // stat does not open the node, so this compares with the number of /dev/tty itself. It catches
  // that name, or a link to it, even when input and output are redirected.
  return ::stat("/dev/tty", &tty) == 0 && S_ISCHR(tty.st_mode) && tty.st_rdev == node.st_rdev;
}

pid_t FindHolder(const std::string& device, const FactSources& from, StaleLock* stale) {
  struct stat node {};
  const bool known = ::stat(device.c_str(), &node) == 0;
  const bool character = known && S_ISCHR(node.st_mode);
  if (known) {
    if (const pid_t pid = FlockHolder(node, from.procDir)) return pid;
  }
  // A lock file only claims: its pid is named when /proc shows it with the device open.
  for (const std::string& dir : from.lockDirs) {
    for (const std::string& name : LockNames(device)) {
      const std::string path = dir + "/" + name;
      const pid_t pid = PidOfLockFile(path);
      if (pid <= 0 || pid == ::getpid()) continue;
      // The pid in a lock file may since have gone to an unrelated process, so being alive is not
      // enough: it must also have this device open.
      if (character && Alive(pid) && HasOpen(from.procDir, std::to_string(pid), node)) return pid;
      // A pid of 0 marks the slot as empty, so the first disbelieved file is kept while the search
      // goes on.
      if (stale != nullptr && stale->pid == 0) *stale = {path, pid};
    }
  }
  // Last because it walks the descriptors of every process it may read.
  if (character) return DescriptorHolder(node, from.procDir);
  return 0;
}

OpenFacts GatherOpenFacts(const std::string& device, int error, const FactSources& from) {
  OpenFacts f;
  f.error = error;
  // A socket's open fails as if nothing were there; it is there, and no terminal.
  if (struct stat st{};
      error == ENXIO && ::stat(device.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    // ENOTTY selects the "not a terminal" sentence instead of "no such device".
    f.error = ENOTTY;
  }
  if (error == EACCES || error == EPERM) {
    struct stat node {};
    // Without the node the mode stays -1 and the group empty, and the message is a bare
    // "permission denied".
    if (::stat(device.c_str(), &node) != 0) return f;
    f.mode = static_cast<int>(node.st_mode & 07777);
    // Both bits are needed: 0660 passes, 0640 does not.
    f.groupMayUse = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const group* g = ::getgrgid(node.st_gid);
    if (g != nullptr) f.group = g->gr_name;
    // getgroups need not include the effective group, so that one is compared separately.
    f.inGroup = ::getegid() == node.st_gid;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i) f.inGroup = f.inGroup || groups[i] == node.st_gid;
    // Listed in the group database but not in this login's groups: added since logging in.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && g != nullptr) {
      // The user's primary group stands in the passwd entry and is usually not repeated in the
      // group's member list, so both are looked at.
      f.groupOnLogin = pw->pw_gid == node.st_gid;
      for (char** m = g->gr_mem; m != nullptr && *m != nullptr; ++m) {
        f.groupOnLogin = f.groupOnLogin || std::strcmp(*m, pw->pw_name) == 0;
      }
    }
  } else if (error == EBUSY || error == EAGAIN || error == EWOULDBLOCK) {
    f.holder = FindHolder(device, from, &f.staleLock);
    if (f.holder > 0) {
      std::string name = ReadFileStart(from.procDir + "/" + std::to_string(f.holder) + "/comm");
      while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      f.holderName = name;
    }
  }
  return f;
}

std::string ReadFileStart(const std::string& path, size_t most) {
  // O_NONBLOCK keeps the open from waiting on a FIFO or a device, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  while (text.size() < most) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, most - text.size()));
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop; what was read before an error is still
    // returned.
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string PermissionReason(const OpenFacts& f) {
  std::string text = "permission denied";
  // Joining the group is advised only when it would help: the group may read and write, this
  // process lacks it, and its name is known. Otherwise a known mode is shown.
  if (f.groupMayUse && !f.inGroup && !f.group.empty()) {
    if (f.groupOnLogin) {
      text += "; you were added to group " + f.group + " after logging in: log in again";
    } else {
      text += "; the device belongs to group " + f.group +
              ": add yourself with 'sudo usermod -aG " + f.group + " $USER', then log in again";
    }
  } else if (f.mode >= 0) {
    text += " (mode " + Octal(f.mode) + (f.group.empty() ? "" : ", group " + f.group) +
            "): neither you nor your groups may read and write it";
  }
  return text;
}

std::string DescribeOpenFailure(const std::string& device, const OpenFacts& f) {
  std::string reason;
  switch (f.error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      reason = "no such device (is it plugged in? 'tavterm --list-ports' lists the serial devices)";
      break;
    case EACCES:
    case EPERM:
      reason = PermissionReason(f);
      break;
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, a second case label would not compile, and EAGAIN already
    // covers it.
    case EWOULDBLOCK:
#endif
      reason = "held by another program";
      if (f.holder > 0) {
        reason += " (pid " + std::to_string(f.holder) +
                  (f.holderName.empty() ? "" : ", " + EscapeControls(f.holderName)) + ")";
      }
      reason += "; end it or choose another device";
      // Independent of the holder: a disbelieved lock file may be reported beside a holder found
      // by other means, or with none.
      if (f.staleLock.pid > 0) {
        reason += "; a lock file (" + EscapeControls(f.staleLock.path) + ") names pid " +
                  std::to_string(f.staleLock.pid) + ", which does not have the device open";
      }
      break;
    case kOwnTerminal:
      reason = "this is the terminal tavterm runs in";
      break;
    case ENOTTY:
    case EISDIR:
      reason = "not a terminal (a serial device is a tty, such as /dev/ttyUSB0)";
      break;
    case EIO:
      reason =
          "the device does not respond (a ttyS port without a UART behind it, or a failing "
          "adapter)";
      break;
    default:
      reason = std::strerror(f.error);
  }
  // The whole line is escaped because the device name comes from outside and could carry control
  // characters to the terminal.
  return EscapeControls("tavterm: " + device + ": " + reason);
}

}  // namespace tav
