// The entry of the commands for scripts: the command line, the port opened as the interactive
// program opens it (the same lock, the same reasons on stderr), and the command run on it.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/real_clock.h"
#include "line/device_port.h"
#include "model/escaped_text.h"
#include "script/script_commands.h"
#include "script/script_context.h"

namespace tav {
namespace {

// COM1 to COM4, in any case: the port number, else 0.
int ComNumber(const std::string& device) {
  if (device.size() != 4) return 0;
  const std::string head = device.substr(0, 3);
  if ((head[0] | 0x20) != 'c' || (head[1] | 0x20) != 'o' || (head[2] | 0x20) != 'm') return 0;
  return device[3] >= '1' && device[3] <= '4' ? device[3] - '0' : 0;
}

// Board output on stderr: control characters escaped, a line feed kept as the end of a line.
void EscapedToStderr(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const size_t end = std::min(bytes.find('\n'), bytes.size());
    text += EscapeControls(bytes.substr(0, end));
    if (end == bytes.size()) break;
    text += "\\n\n";
    bytes.remove_prefix(end + 1);
  }
  std::fputs(text.c_str(), stderr);
}

}  // namespace

bool IsScriptCommand(std::string_view word) {
  return word == "receive" || word == "send" || word == "query" || word == "block" ||
         word == "capture";
}

int RunScriptCommand(const std::vector<std::string>& args) {
  const ScriptOptions options = ParseScriptOptions(args);
  if (!options.error.empty()) {
    std::fprintf(stderr, "tavterm: %s\nTry 'tavterm %s --help'.\n", options.error.c_str(),
                 options.command.c_str());
    return kScriptUsage;
  }
  if (options.help) {
    std::fputs(ScriptUsage(options.command).c_str(), stdout);
    return kScriptDone;
  }
  std::setlocale(LC_NUMERIC, "C");
  FILE* boardOutput = nullptr;
  if (!options.boardOutput.empty()) {
    boardOutput = std::fopen(options.boardOutput.c_str(), "ab");
    if (!boardOutput) {
      std::fprintf(stderr, "tavterm: %s: cannot open %s for the board output: %m\n",
                   options.command.c_str(), EscapeControls(options.boardOutput).c_str());
      return kScriptFileError;
    }
  }
  ScriptSignals signals;
  ScriptFailures failures;
  RealClock clock(signals);
  int status = kScriptDone;
  {
    DevicePort port;
    port.SetFailureSink(&failures);
    port.SetPauseEvents(&signals);
    port.StayLost();  // a command begun on one connection never goes on over another
    if (const int n = ComNumber(options.device); n > 0) {
      port.Open(n);
    } else {
      port.OpenDevice(options.device);
    }
    if (const int sig = signals.Signalled(); !port.IsOpen() && sig != 0) {
      std::fprintf(stderr, "tavterm: %s: %s: the open of %s was given up\n",
                   options.command.c_str(), strsignal(sig), EscapeControls(options.device).c_str());
      if (boardOutput) std::fclose(boardOutput);
      return kScriptSignalled + sig;
    }
    if (!port.IsOpen()) {
      const std::string why = port.OpenFailure();
      if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
      } else {
        std::fprintf(stderr, "tavterm: %s: cannot open %s\n", options.command.c_str(),
                     EscapeControls(options.device).c_str());
      }
      if (boardOutput) std::fclose(boardOutput);
      return kScriptPortFailed;
    }
    ScriptContext c{options,          port, clock, signals, {port, clock, nullptr}, boardOutput,
                    port.LineLosses()};
    c.line.output = [&c](std::string_view bytes) {
      if (c.boardOutput) {
        std::fwrite(bytes.data(), 1, bytes.size(), c.boardOutput);
        std::fflush(c.boardOutput);
      } else {
        EscapedToStderr(bytes);
      }
    };
    if (options.command == "receive") status = RunReceive(c);
    if (options.command == "send") status = RunSend(c);
    if (options.command == "query") status = RunQuery(c);
    if (options.command == "block") status = RunBlock(c);
    if (options.command == "capture") status = RunCapture(c);
    port.Close();
  }
  if (boardOutput && std::fclose(boardOutput) != 0 && status == kScriptDone) {
    std::fprintf(stderr, "tavterm: %s: writing the board output failed: %m\n",
                 options.command.c_str());
    status = kScriptFileError;
  }
  return status;
}

}  // namespace tav
