// Reading the command line into Options, and the --help text.
#include "tavterm/options.h"

namespace tav {
namespace {

// "--name=value" gives value when the argument starts with "--name=".
bool ValueAfter(const std::string& arg, const std::string& name, std::string& value) {
  if (!arg.starts_with(name + "=")) return false;
  value = arg.substr(name.size() + 1);
  return true;
}

void SetDevice(Options& o, const std::string& device, const std::string& from) {
  if (device.empty()) {
    o.error = from + " needs a device";
  } else if (!o.device.empty() && o.device != device) {
    o.error = "two devices given: '" + o.device + "' and '" + device + "'";
  } else {
    o.device = device;
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (optionsEnded || a == "-" || !a.starts_with("-")) {
      SetDevice(o, a, "DEVICE");
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "-l" || a == "--list-ports") {
      o.listPorts = true;
    } else if (a == "-p" || a == "--port") {
      if (i + 1 == args.size()) {
        o.error = a + " needs a device";
      } else {
        SetDevice(o, args[++i], a);
      }
    } else if (ValueAfter(a, "--port", value)) {
      SetDevice(o, value, "--port");
    } else if (a.starts_with("-p")) {
      SetDevice(o, a.substr(2), "-p");
    } else if (ValueAfter(a, "--local-echo", value) || a == "--local-echo") {
      if (a == "--local-echo" && i + 1 < args.size()) value = args[++i];
      if (value == "on") {
        o.localEcho = true;
      } else if (value == "off") {
        o.localEcho = false;
      } else {
        o.error = "--local-echo takes on or off, not '" + value + "'";
      }
    } else if (ValueAfter(a, "--mouse", value) || a == "--mouse") {
      if (a == "--mouse" && i + 1 < args.size()) value = args[++i];
      if (value == "on") {
        o.mouse = true;
      } else if (value == "off") {
        o.mouse = false;
      } else {
        o.error = "--mouse takes on or off, not '" + value + "'";
      }
    } else if (ValueAfter(a, "--reset", value) || a == "--reset") {
      if (a == "--reset" && i + 1 < args.size()) value = args[++i];
      std::string why;
      if (!board::ParseResetSteps({value}, o.reset, why)) o.error = "--reset: " + why;
    } else if (a == "--no-reset") {
      o.noReset = true;
    } else if (ValueAfter(a, "--dev-dir", value)) {
      o.devDir = value;
    } else if (ValueAfter(a, "--sys-dir", value)) {
      o.sysDir = value;
    } else {
      o.error = "unknown option '" + a + "'";
    }
  }
  return o;
}

std::string UsageText() {
  return "Usage: tavterm [OPTIONS] [DEVICE]\n"
         "Terminal and monitor for the TAV controller board on a serial line (9600 8N1).\n"
         "\n"
         "DEVICE is the board's serial device, e.g. /dev/ttyUSB0 or /dev/serial/by-id/...,\n"
         "or a board on another machine: rfc2217://HOST:PORT (ser2net's telnet with RFC 2217),\n"
         "tcp://HOST:PORT (raw TCP) or gensio:STACK (any gensio stack, e.g. with ssl); an IPv6\n"
         "HOST goes in brackets. With DEVICE the port question is not asked. Without it\n"
         "tavterm asks for COM1-COM4: the devices named by TAVTERM_COM1..TAVTERM_COM4\n"
         "(any of the forms above; default /dev/ttyS0../dev/ttyS3).\n"
         "\n"
         "  -p, --port DEVICE        the same as DEVICE\n"
         "  -l, --list-ports         list the serial devices and COM1-COM4, open none, and exit\n"
         "      --local-echo=on|off  show typed keys in the terminal (default on); off for a\n"
         "                           board that echoes what it receives\n"
         "      --mouse=on|off       ask the terminal for the mouse wheel, which scrolls the\n"
         "                           history (default on; Shift+drag selects text); off\n"
         "                           leaves the terminal's own mouse alone\n"
         "      --reset SPEC         reset the board right after the opening: dtr, rts or\n"
         "                           break, each with :MS, comma-separated (dtr:200,break)\n"
         "      --no-reset           open without raising DTR and RTS, close without a hang-up\n"
         "  -h, --help               this text\n"
         "      --version            the version\n"
         "\n"
         "Commands for scripts and CI (no screen; each has --help):\n"
         "  tavterm receive DEVICE START COUNT FILE    board memory into FILE\n"
         "  tavterm send DEVICE START FILE             FILE into board memory\n"
         "  tavterm query DEVICE procedures|variables|version|extended-version|words\n"
         "  tavterm block DEVICE START                 512 bytes as tables, csv, json or png\n"
         "  tavterm capture DEVICE                     the board's output, byte for byte\n"
         "  tavterm reset DEVICE dtr|rts|break[:MS]... the board reset from its line\n"
         "  tavterm run DEVICE [FILE|-]                many steps on one opening, JSON results\n"
         "\n"
         "TAVTERM_GRAPHICS=pixels|symbols picks the graph output.\n"
         "Keys: ^H help, ^Q or ESC quit. See tavterm(1).\n";
}

}  // namespace tav
