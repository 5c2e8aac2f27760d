// Finding the serial devices under /dev and sysfs for --list-ports, and the lines it prints.
#include "line/port_list.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "line/open_failure.h"

namespace fs = std::filesystem;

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
  std::ifstream in(sys + "/class/tty/" + name + "/type");
  int type = -1;
  return in >> type && type == 0;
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

std::string Marked(const std::string& line, const std::string& hindrance) {
  return hindrance.empty() ? line : line + "  (cannot open: " + hindrance + ")";
}

}  // namespace

std::string ListPorts(const PortListDirs& dirs) {
  std::string out;
  std::set<std::string> shown;
  std::error_code ec;

  std::vector<std::pair<std::string, std::string>> byId;  // link, the device it leads to
  const fs::path byIdDir = fs::path(dirs.dev) / "serial" / "by-id";
  for (const auto& e : fs::directory_iterator(byIdDir, ec)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(e.path(), linkError);
    if (linkError) continue;
    byId.emplace_back(e.path().string(), (byIdDir / target).lexically_normal().string());
  }
  std::sort(byId.begin(), byId.end());
  for (const auto& [link, device] : byId) {
    out += Marked(link + " -> " + device, Hindrance(device)) + "\n";
    shown.insert(device);
  }

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dirs.dev, ec)) {
    const std::string name = e.path().filename().string();
    const bool usb = name.starts_with("ttyUSB") || name.starts_with("ttyACM");
    const bool uart = name.starts_with("ttyS") && name.size() > 4 && !HasNoUart(dirs.sys, name);
    if (usb || uart) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  for (const std::string& name : names) {
    const std::string device = (fs::path(dirs.dev) / name).string();
    if (shown.insert(device).second) out += Marked(device, Hindrance(device)) + "\n";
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
    const std::string device = set ? named : (fs::path(dirs.dev) / ttyS).string();
    std::string note = set ? var : "default";
    // A name with a colon is a network line, not a node here to look at.
    std::string hindrance = device.find(':') == std::string::npos ? Hindrance(device) : "";
    if (!set && hindrance.empty() && HasNoUart(dirs.sys, ttyS)) hindrance = "no UART behind it";
    if (!hindrance.empty()) note += "; " + hindrance;
    out += "COM" + std::to_string(n) + " = " + device + " (" + note + ")\n";
  }
  return out;
}

}  // namespace tav
