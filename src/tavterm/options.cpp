// Reading the command line into Options, and the --help text.
#include "tavterm/options.h"

#include <string_view>

#include "script/script_commands.h"

namespace tav {
namespace {

// "--name=value" gives value when the argument starts with "--name=".
bool ValueAfter(const std::string& arg, const std::string& name, std::string& value) {
  // The "=" is part of the test, so a longer option that merely begins with the same name does not
  // match. "--port=" alone does match and gives an empty value; rejecting that is left to the
  // caller.
  if (!arg.starts_with(name + "=")) return false;
  value = arg.substr(name.size() + 1);
  return true;
}

// Every way of naming a device ends here, and the order of the tests matters. Emptiness comes
// first, so an empty name never replaces a device already set. Naming the same device twice is
// accepted; only two different ones are an error.
void SetDevice(Options& o, const std::string& device, const std::string& from) {
  if (device.empty()) {
    o.error = from + " needs a device";
  } else if (o.deviceFromConfig) {
    o.device = device;  // the command line wins over the configuration file
    // With the flag down, a second device on the command line is compared with this one instead of
    // silently replacing it.
    o.deviceFromConfig = false;
  } else if (!o.device.empty() && o.device != device) {
    o.error = "two devices given: '" + o.device + "' and '" + device + "'";
  } else {
    o.device = device;
  }
}

// "--name=value", or "--name" and the next argument: the value; false when `args[i]` is not
// that option.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               std::string& value) {
  if (ValueAfter(args[i], name, value)) return true;
  if (args[i] != name) return false;
  // Moving `i` on keeps the caller's loop from reading the value again as an argument of its own.
  // The next argument is taken as it stands, even one that starts with a dash. With nothing left
  // the value is empty and the result still true: the option was recognised, its value is missing.
  value = i + 1 < args.size() ? args[++i] : "";
  return true;
}

// The value, one of `choices` ("on|off"): its place among them, or -1 with the error set.
int Choice(Options& o, const std::string& name, const std::string& value,
           std::string_view choices) {
  std::string said;
  int index = 0;
  // Walks the words between the bars while collecting them for the message. For "on|off", `at`
  // goes 0, 3, 7: the last word ends at the size, 6, so the step past it ends the loop. `<=` does
  // no harm, as no list ends in a bar.
  for (size_t at = 0; at <= choices.size(); ++index) {
    const size_t bar = std::min(choices.find('|', at), choices.size());
    const std::string_view choice = choices.substr(at, bar - at);
    if (choice == value) return index;
    // The last word is joined with " or ", those between with commas: "cr|lf|crlf|none" reads "cr,
    // lf, crlf or none".
    said += said.empty() ? "" : bar == choices.size() ? " or " : ", ";
    said += choice;
    at = bar + 1;
  }
  o.error = name + " takes " + said + ", not '" + value + "'";
  return -1;
}

// The options with a value of a few words.
bool TakeChoice(Options& o, const std::vector<std::string>& args, size_t& i) {
  // `value` is written only by the TakeValue that matches, so the tests can share it. The result
  // tells whether the option was one of these, not whether its word was good: a bad word leaves
  // the setting as it was, puts the message in `o.error` and still returns true.
  std::string value;
  if (TakeValue(args, i, "--local-echo", value)) {
    if (const int c = Choice(o, "--local-echo", value, "on|off"); c >= 0) o.localEcho = c == 0;
  } else if (TakeValue(args, i, "--mouse", value)) {
    if (const int c = Choice(o, "--mouse", value, "on|off"); c >= 0) o.mouse = c == 0;
  } else if (TakeValue(args, i, "--paste", value)) {
    if (const int c = Choice(o, "--paste", value, "text|keys"); c >= 0) o.pasteText = c == 0;
  } else if (TakeValue(args, i, "--keys", value)) {
    if (const int c = Choice(o, "--keys", value, "pc|terminal"); c >= 0) {
      o.keyMap.terminal = c == 1;
    }
  } else if (TakeValue(args, i, "--backspace", value)) {
    // Indexed by the place Choice returns, so the entries must stay in the order of the words:
    // "bs" is place 1 and gives 0x08.
    static const char* const kBytes[] = {"\x7f", "\x08"};
    if (const int c = Choice(o, "--backspace", value, "del|bs"); c >= 0) {
      o.keyMap.backspace = kBytes[c];
    }
  } else if (TakeValue(args, i, "--enter", value)) {
    // The same pairing by place as for --backspace: "crlf" is place 2 and gives both bytes.
    static const char* const kBytes[] = {"\r", "\n", "\r\n", ""};
    if (const int c = Choice(o, "--enter", value, "cr|lf|crlf|none"); c >= 0) {
      o.keyMap.enter = kBytes[c];
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string SetConfigOption(Options& o, const std::string& name, const std::string& value) {
  // Each name here except port must also have its branch in TakeChoice: the call below drops the
  // result, so a name without one would be accepted and do nothing.
  static const char* const kSettable[] = {"port",      "local-echo", "mouse", "keys",
                                          "backspace", "enter",      "paste"};
  bool settable = false;
  for (const char* n : kSettable) settable = settable || name == n;
  if (!settable) return "unknown option '" + name + "'";
  o.error.clear();
  // Joined into one argument, the value is found by the "=" form, so `i` never moves and a value
  // may itself contain "=".
  std::vector<std::string> arg{"--" + name + "=" + value};
  size_t i = 0;
  if (name == "port") {
    // Clearing first lets a later port setting replace an earlier one instead of clashing with it.
    // The flag is raised after SetDevice, which may lower it.
    o.device.clear();
    SetDevice(o, value, "port");
    o.deviceFromConfig = true;
  } else {
    TakeChoice(o, arg, i);
  }
  std::string error;
  // Hands the message to the caller and leaves `o.error` empty; ParseOptions reads no argument at
  // all over a base that carries an error.
  std::swap(error, o.error);
  return error;
}

// main runs this twice on the same arguments: first over the defaults, to learn of --profile and
// --no-config, then over the file's settings, so that the command line has the last word.
Options ParseOptions(const std::vector<std::string>& args, Options base) {
  Options o = std::move(base);
  bool optionsEnded = false;
  // The first error ends the reading, so its message is the one reported. --help and --version do
  // not end it: a mistake after them still counts.
  for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
    // Stays the option's own name after `i` has moved on to its value, which the messages rely on.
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
      // Checked before `++i`, which would otherwise index past the end.
      if (i + 1 == args.size()) {
        o.error = a + " needs a device";
      } else {
        SetDevice(o, args[++i], a);
      }
    } else if (ValueAfter(a, "--port", value)) {
      SetDevice(o, value, "--port");
    } else if (a.starts_with("-p")) {
      // The attached form, "-p/dev/ttyUSB0". The bare "-p" has been dealt with above, so something
      // always follows the two letters.
      SetDevice(o, a.substr(2), "-p");
    } else if (TakeChoice(o, args, i)) {
      // done there
    } else if (TakeValue(args, i, "--profile", value)) {
      o.profile = value;
      if (value.empty()) o.error = "--profile needs a name";
    } else if (a == "--no-config") {
      o.noConfig = true;
    } else if (TakeValue(args, i, "--reset", value)) {
      std::string why;
      if (!board::ParseResetSteps({value}, o.reset, why)) o.error = "--reset: " + why;
    } else if (a == "--no-reset") {
      // These two take only the "=" form; with a space before the value they are unknown options.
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
  // The defaults named here for --local-echo, --mouse and --paste are written by hand and must
  // follow the initial values in Options.
  std::string text =
      "Usage: tavterm [OPTIONS] [DEVICE]\n"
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
      "      --reset STEPS         reset the board right after the opening: dtr, rts or\n"
      "                           break, each with :MS, comma-separated (dtr:200,break)\n"
      "      --no-reset           open without raising DTR and RTS, close without a hang-up\n"
      "      --keys=pc|terminal   the key map: pc (default) as the PC keyboard, Backspace\n"
      "                           toggles the help, ESC quits; terminal for Linux habits:\n"
      "                           Backspace, Enter and ESC go to the board, cursor and\n"
      "                           function keys send VT100/xterm sequences, F1 help,\n"
      "                           Ctrl-Q asks before it quits\n"
      "      --backspace=del|bs   what Backspace sends with --keys=terminal (0x7F, 8)\n"
      "      --enter=cr|lf|crlf|none  what Enter sends with --keys=terminal (default cr)\n"
      "      --paste=text|keys    a paste goes to the board as text (default), or is read\n"
      "                           as typed keys, commands included\n"
      "      --profile NAME       use the section [NAME] of the configuration file\n"
      "      --no-config          read no configuration file\n"
      "  -h, --help               this text\n"
      "      --version            the version\n"
      "\n"
      "Commands for scripts and CI (no screen; each has --help):\n";
  // Each command's usage line, then what it does from the 46th column on.
  for (const ScriptCommand& c : ScriptCommands()) {
    if (!c.onCommandLine) continue;
    std::string line = std::string("  tavterm ") + c.word + " " + c.operands;
    // A 30-character line gets 14 blanks and the separating one. From 44 characters on the padding
    // is 0, as the unsigned subtraction would wrap, and the summary follows after one blank.
    if (*c.summary)
      line += std::string(line.size() < 44 ? 44 - line.size() : 0, ' ') + " " + c.summary;
    text += line + "\n";
  }
  // The options listed for the file are those in kSettable; a name added there belongs here too.
  text +=
      "\n"
      "The configuration file $XDG_CONFIG_HOME/tavterm/config (~/.config/tavterm/config)\n"
      "holds 'option = value' lines for port, local-echo, mouse, keys, backspace, enter and\n"
      "paste, and [NAME] sections read with --profile NAME; the command line wins.\n"
      "TAVTERM_GRAPHICS=pixels|symbols picks the graph output.\n"
      "Keys: ^H help, ^Q or ESC quit (terminal keys: F1 help, ^Q quit); Ctrl-] and a key\n"
      "sends that key to the board. See tavterm(1).\n";
  return text;
}

}  // namespace tav
