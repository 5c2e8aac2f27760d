// The serial devices a user can choose, as --list-ports prints them. Reads /dev and sysfs only and
// opens no device: opening raises DTR, which resets many boards.
#pragma once

#include <string>

namespace tav {

struct PortListDirs {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// One device a line: the /dev/serial/by-id names with the device each points to, the other
// ttyUSB, ttyACM and ttyS devices (a ttyS without a UART left out), then COM1-COM4. A device the
// user may not open is marked with the reason.
std::string ListPorts(const PortListDirs& dirs = {});

}  // namespace tav
