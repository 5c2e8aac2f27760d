// Reading the commands' command lines; their --help texts.
#include "script/script_options.h"

#include <cstdlib>
#include <map>

namespace tav {
namespace {

struct CommandShape {
  const char* operands;  // for the usage line
  size_t count;          // operands after DEVICE
  std::vector<std::string> options;
  const char* help;
};

const std::map<std::string, CommandShape>& Shapes() {
  static const std::map<std::string, CommandShape> shapes = {
      {"receive",
       {"DEVICE START COUNT FILE",
        3,
        {"--quiet", "--board-output", "--timeout", "--settle", "--wait-lock"},
        "Reads COUNT bytes of board memory from START on (the monitor's U command) into FILE.\n"
        "The bytes are written to FILE.partial beside it, which is renamed to FILE once every\n"
        "byte has come; after a failure FILE.partial holds exactly the bytes that came, and\n"
        "FILE is never written. FILE is a regular file or does not exist (a symbolic link to\n"
        "a regular file writes the file it names); - writes to stdout.\n"
        "START is 0 to 65535, COUNT 1 to 65536, both decimal.\n"}},
      {"send",
       {"DEVICE START FILE",
        2,
        {"--quiet", "--board-output", "--settle", "--wait-lock"},
        "Writes FILE's bytes into board memory from START on (the monitor's D command with the\n"
        "file's size as its count); - reads stdin. START is 0 to 65535, decimal, and START\n"
        "plus the size is at most 65536.\n"}},
      {"query",
       {"DEVICE procedures|variables|version|extended-version|words",
        1,
        {"--json", "--board-output", "--timeout", "--settle", "--wait-lock"},
        "Prints what the board tells: the public procedure table, the system variables, the\n"
        "monitor's version (its version routine), the extended version, or the defined words;\n"
        "as aligned text, or with --json as one JSON object.\n"}},
      {"block",
       {"DEVICE START",
        1,
        {"--format", "-o", "--board-output", "--timeout", "--settle", "--wait-lock"},
        "Reads the 512 bytes from START on and prints them as the two tables of 256 bytes the\n"
        "session shows, or with --format csv or json as address and value; --format png -o FILE\n"
        "writes the graph as the session draws it (640 x 480). START is 0 to 65535, decimal.\n"}},
      {"capture",
       {"DEVICE",
        0,
        {"--send", "--until", "--seconds", "-o", "--settle", "--wait-lock"},
        "Copies what the board sends to stdout (or -o FILE) byte for byte, until --until's text\n"
        "has come, --seconds have passed, the line is lost, or SIGINT or SIGTERM.\n"}},
  };
  return shapes;
}

const std::map<std::string, const char*>& OptionHelp() {
  static const std::map<std::string, const char*> help = {
      {"--quiet",
       "  -q, --quiet           no progress on stderr (shown only when it is a terminal)\n"},
      {"--board-output",
       "  --board-output FILE   board output that is no reply goes raw into FILE (default: "
       "stderr,\n"
       "                        control characters escaped)\n"},
      {"--timeout",
       "  --timeout SECONDS     how long the board may take: receive, the longest silence during\n"
       "                        the upload (default 3); the others, each reply's whole time\n"
       "                        (default 0.2 to 1 s, as the interactive keys wait)\n"},
      {"--settle",
       "  --settle MS           after the port opens, the line must be quiet this long before\n"
       "                        the first command (default 500, capture 0); what comes is\n"
       "                        board output\n"},
      {"--wait-lock",
       "  --wait-lock SECONDS   wait this long for a port another program holds (default 0)\n"},
      {"--json", "  --json                one JSON object instead of text\n"},
      {"--format", "  --format FORMAT       table (default), csv, json or png (png needs -o)\n"},
      {"-o", "  -o, --output FILE     write to FILE instead of stdout\n"},
      {"--send", "  --send TEXT           send TEXT first (C escapes: \\r, \\n, \\x1b, \\\\)\n"},
      {"--until", "  --until TEXT          end once TEXT has come (C escapes as for --send)\n"},
      {"--seconds", "  --seconds N           end after N seconds\n"},
  };
  return help;
}

bool Allowed(const CommandShape& shape, const std::string& option) {
  for (const std::string& o : shape.options)
    if (o == option) return true;
  return false;
}

bool Seconds(const std::string& text, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e7) return false;
  value = v;
  return true;
}

}  // namespace

bool Unescape(const std::string& text, std::string& bytes, std::string& error) {
  bytes.clear();
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) {
      error = "'" + text + "' ends in a lone backslash";
      return false;
    }
    const char c = text[i];
    static const std::string simple = "abefnrtv\\\"'?";
    static const std::string values = "\a\b\x1b\f\n\r\t\v\\\"'?";
    if (const size_t k = simple.find(c); k != std::string::npos) {
      bytes += values[k];
    } else if (c == 'x') {
      int v = 0, digits = 0;
      while (digits < 2 && i + 1 < text.size() && hex(text[i + 1]) >= 0)
        v = 16 * v + hex(text[++i]), ++digits;
      if (digits == 0) {
        error = "'" + text + "': \\x needs hexadecimal digits";
        return false;
      }
      bytes += static_cast<char>(v);
    } else if (c >= '0' && c <= '7') {
      int v = c - '0', digits = 1;
      while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7')
        v = 8 * v + (text[++i] - '0'), ++digits;
      if (v > 255) {
        error = "'" + text + "': octal escape above \\377";
        return false;
      }
      bytes += static_cast<char>(v);
    } else {
      error = std::string("'") + text + "': unknown escape \\" + c;
      return false;
    }
  }
  return true;
}

ScriptOptions ParseScriptOptions(const std::vector<std::string>& args) {
  ScriptOptions o;
  o.command = args.empty() ? "" : args[0];
  const auto found = Shapes().find(o.command);
  if (found == Shapes().end()) {
    o.error = "no command '" + o.command + "'";
    return o;
  }
  const CommandShape& shape = found->second;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "-" || !a.starts_with("-")) {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      o.help = true;
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    if (const size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
      name = a.substr(0, eq), value = a.substr(eq + 1), hasValue = true;
    }
    if (name == "-q") name = "--quiet";
    if (name == "--output") name = "-o";
    if (!Allowed(shape, name)) {
      o.error = o.command + ": unknown option '" + a + "'";
      break;
    }
    if (name == "--quiet" || name == "--json") {
      if (hasValue) {
        o.error = o.command + ": " + name + " takes no value";
        break;
      }
      (name == "--quiet" ? o.quiet : o.json) = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 == args.size()) {
        o.error = o.command + ": " + a + " needs a value";
        break;
      }
      value = args[++i];
    }
    if (name == "--board-output") {
      o.boardOutput = value;
    } else if (name == "-o") {
      o.output = value;
    } else if (name == "--format") {
      if (value != "table" && value != "csv" && value != "json" && value != "png")
        o.error = "block: --format takes table, csv, json or png, not '" + value + "'";
      o.format = value;
    } else if (name == "--timeout" || name == "--seconds" || name == "--wait-lock") {
      double v = 0;
      if (!Seconds(value, v) || (name == "--timeout" && v <= 0))
        o.error = o.command + ": " + name + " needs a number of seconds, not '" + value + "'";
      (name == "--timeout" ? o.timeout : name == "--seconds" ? o.seconds : o.waitLock) = v;
      if (name == "--timeout") o.timeoutGiven = true;
    } else if (name == "--settle") {
      double v = 0;
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
          value.size() > 6 || !Seconds(value, v))
        o.error = o.command + ": --settle needs a number of milliseconds, not '" + value + "'";
      o.settle = v / 1000.0;
    } else if (name == "--send" || name == "--until") {
      std::string bytes, why;
      if (!Unescape(value, bytes, why)) {
        o.error = o.command + ": " + name + " " + why;
      } else if (name == "--send") {
        o.send = bytes;
      } else if (bytes.empty()) {
        o.error = "capture: --until needs a text";
      } else {
        o.until = bytes, o.hasUntil = true;
      }
    }
  }
  if (!o.error.empty() || o.help) return o;
  if (operands.size() != shape.count + 1) {
    o.error = o.command + ": takes " + shape.operands;
    return o;
  }
  o.device = operands[0];
  if (o.settle < 0) o.settle = o.command == "capture" ? 0.0 : kDefaultSettleSeconds;
  o.operands.assign(operands.begin() + 1, operands.end());
  if (o.command == "block" && o.format == "png" && o.output.empty())
    o.error = "block: --format png needs -o FILE";
  if (o.command == "query") {
    static const std::vector<std::string> what = {"procedures", "variables", "version",
                                                  "extended-version", "words"};
    bool known = false;
    for (const std::string& w : what) known = known || w == o.operands[0];
    if (!known)
      o.error = "query: asks for procedures, variables, version, extended-version or words, not '" +
                o.operands[0] + "'";
  }
  return o;
}

std::string ScriptUsage(const std::string& command) {
  const CommandShape& shape = Shapes().at(command);
  std::string text =
      "Usage: tavterm " + command + " [options] " + shape.operands + "\n" + shape.help +
      "DEVICE is a serial device (/dev/ttyUSB0), COM1 to COM4, rfc2217://HOST:PORT,\n"
      "tcp://HOST:PORT or gensio:STACK, as for the interactive program.\n\nOptions:\n";
  for (const std::string& o : shape.options) text += OptionHelp().at(o);
  text +=
      "  -h, --help            this text\n\n"
      "Exit status: 0 done; 1 the device does not exist or the server cannot be reached;\n"
      "2 usage error or a malformed DEVICE; 3 the board did not answer, answered short or\n"
      "with more than asked, or sent bytes before the command went out; 4 the board was\n"
      "still sending; 5 the line was lost, or the server closed the connection; 6 a file\n"
      "error; 7 --until's text did not come; 8 the port is held by another program;\n"
      "128+N ended by signal N. See tavterm(1).\n";
  return text;
}

}  // namespace tav
