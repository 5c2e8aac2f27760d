// The program's kinds of line: the network forms, and every other name as a tty's path.
#include "line/line_kinds.h"

#include "line/network_form.h"
#include "line/network_port.h"
#include "line/posix_serial_port.h"

namespace tav {
namespace {

bool AnyName(const std::string&) {
  return true;
}

constexpr LineKind kKinds[] = {
    {"network", IsNetworkDevice, MakeLine<NetworkPort>},
    {"termios", AnyName, MakeLine<PosixSerialPort>},
};

}  // namespace

std::span<const LineKind> LineKinds() {
  return kKinds;
}

const LineKind* KindOf(std::span<const LineKind> kinds, const std::string& device) {
  for (const LineKind& kind : kinds) {
    if (kind.takes(device)) return &kind;
  }
  return nullptr;
}

}  // namespace tav
