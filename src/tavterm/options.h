// The command line: a device instead of the port question, the port listing, local echo at start,
// the key map and pastes, the configuration file's profile, help and version.
#pragma once

#include <string>
#include <vector>

#include "board/line_reset.h"
#include "session/key_map.h"

namespace tav {

struct Options {
  std::string device;  // from DEVICE or --port; empty: ask for COM1-COM4
  bool localEcho = true;
  bool mouse = true;      // the wheel's reports asked of the terminal
  bool pasteText = true;  // --paste=text: pastes bracketed, sent as text; keys: read as typed
  KeyMap keyMap;          // --keys, --backspace, --enter
  std::string profile;    // --profile: a section of the configuration file
  bool noConfig = false;
  std::vector<board::ResetStep> reset;  // --reset STEPS: the board reset right after the opening
  bool noReset = false;                 // --no-reset: DTR and RTS left as they are
  bool listPorts = false;
  bool help = false;
  bool version = false;
  // Where --list-ports looks; moved only by the tests (--dev-dir, --sys-dir), never by a user.
  std::string devDir = "/dev";
  std::string sysDir = "/sys";
  std::string error;              // a wrong command line: what was wrong, for one line on stderr
  bool deviceFromConfig = false;  // the device came from the configuration file
};

// Reads the arguments after the program's name over `base` (the configuration file's
// settings; a device given on the command line replaces the file's).
Options ParseOptions(const std::vector<std::string>& args, Options base = {});
// The --help text.
std::string UsageText();

// Sets the long option `name` (without "--") to `value`, as "--name=value" on the command line
// would; only the options a configuration file may set. Returns what is wrong, or "".
std::string SetConfigOption(Options& o, const std::string& name, const std::string& value);

}  // namespace tav
