// What a disk file must be before it is used, told from its status and the device's class, and
// the search for names that differ only in case or that the listing shows cut.
#include "host/open_checks.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "host/file_names.h"
#include "model/short_name.h"

namespace tav {

namespace {

// The Unix 98 pseudo-terminal slaves, which sysfs does not list.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// A character device of the tty class (serial lines, consoles, /dev/tty, pseudo-terminals).
bool IsTerminalDevice(const struct stat& st) {
  const unsigned major = ::major(st.st_rdev), minor = ::minor(st.st_rdev);
  if (major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor) return true;
  const std::string link =
      "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem";
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 && std::string_view(target, static_cast<size_t>(n)).ends_with("/tty");
}

}  // namespace

bool IsRefusedKind(const struct stat& st, int fd) {
  if (S_ISREG(st.st_mode)) return false;
  if (!S_ISCHR(st.st_mode)) return true;  // FIFO, socket, block device, directory
  return IsTerminalDevice(st) || (fd >= 0 && ::isatty(fd));
}

std::vector<std::string> NamesDifferingInCase(const std::string& directory,
                                              const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry != name && SameButForCase(entry, name)) found.emplace_back(entry);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> NamesCutTo(const std::string& directory, const std::string& cut) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // The listing cuts the name as the screen shows it.
    const std::string shown = NameForScreen(entry);
    const std::string shownCut = TypedShortName(shown);
    if (shownCut != shown && SameButForCase(NameForFileSystem(shownCut), cut))
      found.emplace_back(entry);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tav
