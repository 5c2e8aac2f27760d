// Finding the serial devices under /dev and sysfs for --list-ports, and the lines it prints.
#include "line/port_list.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "line/network_form.h"
#include "line/open_failure.h"
#include "model/escaped_text.h"

namespace tav {
namespace {

// ttyS2 before ttyS10: the name's letters, then its number.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
    const std::string number = s.substr(digits);
    return std::make_pair(s.substr(0, digits), number.empty() ? -1L : std::atol(number.c_str()));
  };
  return split(a) < split(b);
}

// sysfs gives a ttyS port's UART type; 0 is "unknown": no UART answered at that address.
bool HasNoUart(const std::string& sys, const std::string& name) {
  const std::string type = ReadFileStart(sys + "/class/tty/" + name + "/type", 32);
  char* end = nullptr;
  const long value = std::strtol(type.c_str(), &end, 10);
  return end != type.c_str() && value == 0;
}

// The names in a folder, without "." and "..".
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

// `target` of a link in `dir`, as a path without "." and ".." steps (by-id links are relative:
// "../../ttyUSB0").
std::string Resolved(const std::string& dir, const std::string& target) {
  const std::string joined = target.starts_with("/") ? target : dir + "/" + target;
  std::vector<std::string> parts;
  for (size_t at = 0; at <= joined.size();) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return joined.starts_with("/") ? (path.empty() ? "/" : path) : path.substr(1);
}

// Why the user may not open `path`, or "" when nothing stands in the way that can be seen
// without opening it.
std::string Hindrance(const std::string& path) {
  if (::access(path.c_str(), R_OK | W_OK) == 0) return {};
  const int err = errno;
  if (err == ENOENT) return "no such device";
  if (err == EACCES || err == EPERM) return PermissionReason(GatherOpenFacts(path, err));
  return "cannot be opened";
}

// Whether the character device `rdev` is a terminal, by the kernel's own word: sysfs files it
// under the tty class, or /proc/tty/drivers has a tty driver for its numbers. Where neither can
// be read it counts as one (nothing known against it).
bool IsTerminalDevice(const std::string& sys, dev_t rdev) {
  char link[PATH_MAX];
  const std::string node = sys + "/dev/char/" + std::to_string(major(rdev)) + ":" +
                           std::to_string(minor(rdev)) + "/subsystem";
  const ssize_t n = ::readlink(node.c_str(), link, sizeof link - 1);
  if (n > 0 && std::string(link, static_cast<size_t>(n)).ends_with("/tty")) return true;
  // "serial_8250  /dev/ttyS  4  64-111 serial": name, node, major, minor or minor range, type.
  const std::string drivers = ReadFileStart("/proc/tty/drivers", 1 << 16);
  if (drivers.empty()) return true;
  for (size_t at = 0; at < drivers.size();) {
    size_t end = drivers.find('\n', at);
    if (end == std::string::npos) end = drivers.size();
    const std::string line = drivers.substr(at, end - at);
    at = end + 1;
    unsigned maj = 0, low = 0, high = 0;
    const int got = std::sscanf(line.c_str(), "%*s %*s %u %u-%u", &maj, &low, &high);
    if (got < 2) continue;
    if (got == 2) high = low;
    if (maj == major(rdev) && minor(rdev) >= low && minor(rdev) <= high) return true;
  }
  return false;
}

// What the listing says about a device besides its name: not a terminal, and what stands in the
// way of opening it.
std::string Marked(const std::string& line, const std::string& notTerminal,
                   const std::string& hindrance) {
  std::string notes = notTerminal;
  if (!hindrance.empty()) notes += (notes.empty() ? "" : "; ") + ("cannot open: " + hindrance);
  return notes.empty() ? line : line + "  (" + notes + ")";
}

// A character device, the only kind a serial port can be (links followed); other kinds are no
// port whatever their name.
bool IsCharacterDevice(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// "not a terminal" for a character device the kernel has no tty driver for, else "".
std::string TerminalNote(const std::string& sys, const struct stat& st) {
  return IsTerminalDevice(sys, st.st_rdev) ? "" : "not a terminal";
}

}  // namespace

std::string ListPorts(const PortListDirs& dirs) {
  std::string out;
  std::set<std::string> shown;

  std::vector<std::pair<std::string, std::string>> byId;  // link, the device it leads to
  const std::string byIdDir = dirs.dev + "/serial/by-id";
  for (const std::string& name : Names(byIdDir)) {
    const std::string link = byIdDir + "/" + name;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    byId.emplace_back(link, Resolved(byIdDir, std::string(target, static_cast<size_t>(n))));
  }
  std::sort(byId.begin(), byId.end());
  for (const auto& [link, device] : byId) {
    struct stat st {};
    if (!IsCharacterDevice(link, st)) continue;  // a link to a file, a folder, nothing
    out += Marked(EscapeControls(link) + " -> " + EscapeControls(device),
                  TerminalNote(dirs.sys, st), Hindrance(device)) +
           "\n";
    shown.insert(device);
  }

  std::vector<std::string> names;
  for (const std::string& name : Names(dirs.dev)) {
    const bool usb = name.starts_with("ttyUSB") || name.starts_with("ttyACM");
    const bool uart = name.starts_with("ttyS") && name.size() > 4 && !HasNoUart(dirs.sys, name);
    if (usb || uart) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  for (const std::string& name : names) {
    const std::string device = dirs.dev + "/" + name;
    struct stat st {};
    if (!IsCharacterDevice(device, st) || !shown.insert(device).second) continue;
    out += Marked(EscapeControls(device), TerminalNote(dirs.sys, st), Hindrance(device)) + "\n";
  }

  if (out.empty()) {
    out +=
        "No serial device found: plug in the board or its USB adapter, look for a new ttyUSB "
        "or ttyACM line in 'sudo dmesg | tail', and check the cable.\n";
  }

  for (int n = 1; n <= 4; ++n) {
    const std::string var = "TAVTERM_COM" + std::to_string(n);
    const char* named = std::getenv(var.c_str());
    const bool set = named != nullptr && *named != '\0';
    const std::string ttyS = "ttyS" + std::to_string(n - 1);
    const std::string device = set ? named : dirs.dev + "/" + ttyS;
    std::string note = set ? var : "default";
    // A network line is no node here to look at.
    const bool network = IsNetworkDevice(device);
    std::string hindrance = network ? "" : Hindrance(device);
    if (!set && hindrance.empty() && HasNoUart(dirs.sys, ttyS)) hindrance = "no UART behind it";
    struct stat st {};
    if (!network && ::stat(device.c_str(), &st) == 0) {
      if (!S_ISCHR(st.st_mode)) {
        note += "; not a device";
      } else if (const std::string terminal = TerminalNote(dirs.sys, st); !terminal.empty()) {
        note += "; " + terminal;
      }
    }
    if (!hindrance.empty()) note += "; " + hindrance;
    out += "COM" + std::to_string(n) + " = " + EscapeControls(device) + " (" + note + ")\n";
  }
  return out;
}

}  // namespace tav
