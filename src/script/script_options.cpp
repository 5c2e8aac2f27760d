// Reading the commands' command lines; their --help texts.
#include "script/script_options.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "script/script_commands.h"
#include "script/script_json.h"

namespace tav {
namespace {

// Command lines become ScriptOptions, and usage texts are put together, both from the command's
// row that FindScriptCommand gives. ParseScriptOptions first sorts the arguments into options and
// operands, converting values with SecondsOperand, Unescape and FromBase64, and then checks the
// operands against the row. The first problem ends the reading and is left as text in `error`;
// nothing is printed here. SplitWords is separate: it cuts one line into words by shell-like
// quoting, before escapes such as \r are looked at.
const std::map<std::string, const char*>& OptionHelp() {
  static const std::map<std::string, const char*> help = {
      {"--quiet",
       "  -q, --quiet           no progress on stderr (shown only when it is a terminal)\n"},
      {"--board-output",
       "  --board-output FILE   board output that is no reply goes raw into FILE (default: "
       "stderr,\n"
       "                        control characters escaped)\n"},
      {"--timeout",
       "  --timeout SECONDS     how long the board may take: receive, the longest silence "
       "during\n"
       "                        the upload (default 3); the others, each reply's whole time\n"
       "                        (default 0.2 to 1 s, as the interactive keys wait)\n"},
      {"--settle",
       "  --settle MS           after the port opens, the line must be quiet this long before\n"
       "                        the first command (default 500; capture and reset 0); what\n"
       "                        comes is"
       " board output\n"},
      {"--wait-lock",
       "  --wait-lock SECONDS   wait this long for a port another program holds (default 0)\n"},
      {"--json", "  --json                one JSON result (see docs/json.md) instead of text\n"},
      {"--format", "  --format FORMAT       table (default), csv, json or png (png needs -o)\n"},
      {"-o", "  -o, --output FILE     write to FILE instead of stdout\n"},
      {"--send", "  --send TEXT           send TEXT first (C escapes: \\r, \\n, \\x1b, \\\\)\n"},
      {"--until",
       "  --until TEXT          end once TEXT has come (C escapes as for --send); may be given\n"
       "                        several times: the first that comes ends it\n"},
      {"--until-regex", "  --until-regex RE      end once the text matches RE (POSIX extended)\n"},
      {"--fail-on",
       "  --fail-on TEXT        end with status 10 once TEXT has come (may be given several "
       "times)\n"},
      {"--reset",
       "  --reset STEPS          reset the board right after the opening: dtr, rts or break,\n"
       "                        each with :MS, comma-separated (dtr:200,break)\n"},
      {"--no-reset",
       "  --no-reset            open without raising DTR and RTS; leave them as they are at the\n"
       "                        close (no hang-up)\n"},
      {"--progress",
       "  --progress=json       progress as JSON lines on stderr (even when not a terminal)\n"},
      {"--keep-going", "  --keep-going          run every step even after one failed\n"},
      {"--data", "  --data BASE64         the bytes to send, in base64, instead of FILE\n"},
      {"--seconds", "  --seconds N           end after N seconds\n"},
  };
  return help;
}

// Compares exact spellings, so the caller first turns -q into --quiet and --output into -o.
bool Allowed(const ScriptCommand& command, const std::string& option) {
  return std::find(command.options.begin(), command.options.end(), option) != command.options.end();
}

// "a, b or c"
std::string Listed(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}

}  // namespace

// Takes whatever strtod reads to the end of the text, so "0.5" and "1e3" both pass. `value` is
// left alone on failure.
bool SecondsOperand(const std::string& text, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Empty text needs its own test because strtod stops at its terminator as if all had been read.
  // The negated comparison also refuses NaN, and the upper limit refuses infinity.
  if (text.empty() || *end != '\0' || !(v >= 0) || v > 1e7) return false;
  value = v;
  return true;
}

// On failure `bytes` may already hold what came before the bad escape, so it counts only when the
// result is true.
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
    // The two strings are paired by position and must keep the same length and order: 'e' is at
    // index 2 in `simple`, and values[2] is 0x1B.
    static const std::string simple = "abefnrtv\\\"'?";
    static const std::string values = "\a\b\x1b\f\n\r\t\v\\\"'?";
    if (const size_t k = simple.find(c); k != std::string::npos) {
      bytes += values[k];
    } else if (c == 'x') {
      int v = 0, digits = 0;
      // Two digits at most, unlike C, which reads on: \x414 is the byte 0x41 and then the
      // character '4'.
      while (digits < 2 && i + 1 < text.size() && hex(text[i + 1]) >= 0)
        v = 16 * v + hex(text[++i]), ++digits;
      if (digits == 0) {
        error = "'" + text + "': \\x needs hexadecimal digits";
        return false;
      }
      bytes += static_cast<char>(v);
    } else if (c >= '0' && c <= '7') {
      // One to three octal digits: \101 is 64 + 0 + 1 = 65, or 'A', and \0 is a zero byte. Three
      // digits can reach 511, hence the range check below.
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

// Pieces that touch join into one word, so a'b c'd gives "ab cd". On failure `words` may hold the
// words before the open quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::string word;
  // Kept apart from whether `word` is empty, so that '' or "" still gives an empty word.
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word), word.clear(), inWord = false;
      continue;
    }
    inWord = true;
    // Outside quotes the backslash goes and the next character stays: at\r becomes "atr". To reach
    // Unescape, the escape has to be quoted, as in "at\r". A backslash that ends the line is kept
    // as an ordinary character.
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '\'') {
      // Nothing is special between single quotes, so the next one closes them, even after a
      // backslash.
      const size_t close = line.find(c, i + 1);
      if (close == std::string::npos) {
        error = "an open ' quote";
        return false;
      }
      word += line.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      // Inside "...", a backslash keeps a quote or a backslash, as in the shell.
      size_t k = i + 1;
      for (; k < line.size() && line[k] != '"'; ++k) {
        if (line[k] == '\\' && k + 1 < line.size() && (line[k + 1] == '"' || line[k + 1] == '\\'))
          ++k;
        word += line[k];
      }
      if (k >= line.size()) {
        error = "an open \" quote";
        return false;
      }
      // Leaves i on the closing quote, which the loop's own step then passes.
      i = k;
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return true;
}

ScriptOptions ParseScriptOptions(const std::vector<std::string>& args, bool withDevice) {
  ScriptOptions o;
  o.command = args.empty() ? "" : args[0];
  const ScriptCommand* found = FindScriptCommand(o.command, !withDevice);
  if (!found) {
    o.error = "no command '" + o.command + "'";
    return o;
  }
  const ScriptCommand& shape = *found;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  // An error set in the body without a break also ends the loop here, so the first error is the
  // one reported.
  for (size_t i = 1; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is an operand, not an option. After "--" everything is, even a word that starts
    // with a dash.
    if (optionsEnded || a == "-" || !a.starts_with("-")) {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      // Reading goes on after --help, so a later bad option still sets `error` beside `help`.
      o.help = true;
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    // Splits at the first '=' and only for long options: --until=a=b has the value "a=b", while
    // -o=x stays whole and is refused as unknown.
    if (const size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
      name = a.substr(0, eq), value = a.substr(eq + 1), hasValue = true;
    }
    if (name == "-q") name = "--quiet";
    if (name == "--output") name = "-o";
    if (!Allowed(shape, name)) {
      o.error = o.command + ": unknown option '" + a + "'";
      break;
    }
    if (name == "--quiet" || name == "--json" || name == "--no-reset" || name == "--keep-going") {
      if (hasValue) {
        o.error = o.command + ": " + name + " takes no value";
        break;
      }
      (name == "--quiet"      ? o.quiet
       : name == "--json"     ? o.json
       : name == "--no-reset" ? o.noReset
                              : o.keepGoing) = true;
      continue;
    }
    // The next argument is taken whatever it looks like, so --send -- sends the two dashes. An
    // empty value after '=' counts as given, which is why `hasValue` is tested and not `value`.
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
      // Zero is refused for --timeout but accepted for --seconds and --wait-lock.
      if (!SecondsOperand(value, v) || (name == "--timeout" && v <= 0))
        o.error = o.command + ": " + name + " needs a number of seconds, not '" + value + "'";
      (name == "--timeout" ? o.timeout : name == "--seconds" ? o.seconds : o.waitLock) = v;
      if (name == "--timeout") o.timeoutGiven = true;
    } else if (name == "--settle") {
      double v = 0;
      // Digits only, because SecondsOperand alone would let "1e3" through. Six digits limit the
      // value to 999999 ms.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
          value.size() > 6 || !SecondsOperand(value, v))
        o.error = o.command + ": --settle needs a number of milliseconds, not '" + value + "'";
      // Kept in seconds, like the row's default: 500 becomes 0.5.
      o.settle = v / 1000.0;
    } else if (name == "--progress") {
      if (value != "json" && value != "text")
        o.error = o.command + ": --progress takes json or text, not '" + value + "'";
      o.progressJson = value == "json";
    } else if (name == "--reset") {
      std::string why;
      if (!board::ParseResetSteps({value}, o.reset, why)) o.error = o.command + ": --reset: " + why;
    } else if (name == "--data") {
      // The message quotes no more than the first 20 characters, since the data may be long.
      if (!FromBase64(value, o.data))
        o.error = "send: --data takes base64, not '" + value.substr(0, 20) + "'";
      o.hasData = true;
    } else if (name == "--until-regex") {
      if (value.empty()) o.error = "capture: --until-regex needs an expression";
      o.untilRegex = value, o.hasUntil = true;
    } else if (name == "--send" || name == "--until" || name == "--fail-on") {
      std::string bytes, why;
      if (!Unescape(value, bytes, why)) {
        o.error = o.command + ": " + name + " " + why;
      } else if (name == "--send") {
        // A repeated --send replaces the earlier text, and an empty one is accepted; --until and
        // --fail-on collect their texts and refuse empty ones.
        o.send = bytes;
      } else if (bytes.empty()) {
        o.error = "capture: " + name + " needs a text";
      } else if (name == "--fail-on") {
        o.failOn.push_back(bytes);
      } else {
        // `until` keeps the first text given, while `untils` holds them all in order.
        if (o.untils.empty()) o.until = bytes;
        o.untils.push_back(bytes), o.hasUntil = true;
      }
    }
  }
  // With an error or --help the operands are not checked, and `device` and `operands` stay empty.
  if (!o.error.empty() || o.help) return o;
  // The row's counts leave the device out. With one operand in the row and a device, two are
  // needed, or only the device when --data is given. A row that allows --data needs counts of at
  // least 1, as these are unsigned.
  const size_t device = withDevice ? 1 : 0;
  size_t count = shape.count, most = shape.most;
  if (o.hasData) --count, --most;  // --data in FILE's place
  if (operands.size() < count + device || operands.size() > most + device) {
    std::string takes = shape.operands;
    // "DEVICE FILE" becomes "FILE". For "DEVICE" alone find gives npos, npos + 1 wraps to 0 and
    // the text stays whole, which the next line turns into "no operand".
    if (!withDevice && takes.starts_with("DEVICE")) takes = takes.substr(takes.find(' ') + 1);
    if (!withDevice && takes == "DEVICE") takes = "no operand";
    o.error = o.command + ": takes " + takes;
    return o;
  }
  if (withDevice) o.device = operands[0];
  // Negative means that --settle was not given, as its digits-only value cannot be negative; an
  // explicit 0 is therefore kept.
  if (o.settle < 0) o.settle = shape.settleSeconds;
  o.operands.assign(operands.begin() + static_cast<long>(device), operands.end());
  // A row with `words` must require at least one operand, because operands[0] is read without a
  // further test.
  if (!shape.words.empty() &&
      std::find(shape.words.begin(), shape.words.end(), o.operands[0]) == shape.words.end())
    o.error = o.command + ": asks for " + Listed(shape.words) + ", not '" + o.operands[0] + "'";
  // Runs last, so the row's own check sees the options complete, with defaults filled in. The text
  // it returns becomes the error, empty when all is well.
  if (shape.check && o.error.empty()) o.error = shape.check(o);
  return o;
}

// An unknown command gives an empty string. The -h line is added by hand because the parser takes
// it for every command, outside the rows' option lists.
std::string ScriptUsage(const std::string& command) {
  const ScriptCommand* found = FindScriptCommand(command, false);
  if (!found) return {};
  const ScriptCommand& shape = *found;
  std::string text =
      "Usage: tavterm " + command + " [options] " + shape.operands + "\n" + shape.help +
      "DEVICE is a serial device (/dev/ttyUSB0), COM1 to COM4, rfc2217://HOST:PORT,\n"
      "tcp://HOST:PORT or gensio:STACK, as for the interactive program.\n\nOptions:\n";
  // at() throws for a missing key, so an option added to a row needs its entry in OptionHelp too,
  // under the spelling the row uses.
  for (const std::string& o : shape.options) text += OptionHelp().at(o);
  text +=
      "  -h, --help            this text\n\n"
      "Exit status: 0 done; 1 the device does not exist or the server cannot be reached;\n"
      "2 usage error or a malformed DEVICE; 3 the board did not answer, answered short or\n"
      "with more than asked, or sent bytes before the command went out; 4 the board was\n"
      "still sending; 5 the line was lost, or the server closed the connection; 6 a file\n"
      "error; 7 --until's text did not come; 8 the port is held by another program;\n"
      "9 the line could not be reset (no modem lines or break); 10 a --fail-on text came;\n"
      "128+N ended by signal N. See tavterm(1).\n";
  return text;
}

}  // namespace tav
