// The command line: a device instead of the port question, the port listing, local echo at start,
// help and version.
#pragma once

#include <string>
#include <vector>

#include "board/line_reset.h"

namespace tav {

struct Options {
  std::string device;  // from DEVICE or --port; empty: ask for COM1-COM4
  bool localEcho = true;
  bool mouse = true;                    // the wheel's reports asked of the terminal
  std::vector<board::ResetStep> reset;  // --reset SPEC: the board reset right after the opening
  bool noReset = false;                 // --no-reset: DTR and RTS left as they are
  bool listPorts = false;
  bool help = false;
  bool version = false;
  // Where --list-ports looks; moved only by the tests (--dev-dir, --sys-dir), never by a user.
  std::string devDir = "/dev";
  std::string sysDir = "/sys";
  std::string error;  // a wrong command line: what was wrong, for one line on stderr
};

// Reads the arguments after the program's name.
Options ParseOptions(const std::vector<std::string>& args);
// The --help text.
std::string UsageText();

}  // namespace tav
