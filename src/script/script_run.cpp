// The entry of the commands for scripts: the command line, the port opened as the interactive
// program opens it (the same lock, the same reasons on stderr), and the command run on it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/real_clock.h"
#include "line/device_port.h"
#include "model/escaped_text.h"
#include "script/script_commands.h"
#include "script/script_context.h"
#include "script/script_json.h"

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
  for (char c : bytes) {
    text += c == '\n' ? std::string("\\n\n") : EscapeControls(std::string_view(&c, 1));
  }
  std::fputs(text.c_str(), stderr);
}

}  // namespace

bool IsScriptCommand(std::string_view word) {
  return word == "receive" || word == "send" || word == "query" || word == "block" ||
         word == "capture" || word == "reset" || word == "run";
}

int RunOnPort(ScriptContext& c) {
  const std::string& command = c.options.command;
  // --reset first, right after the opening (a reset step is the reset itself).
  if (!c.options.reset.empty() && command != "reset") {
    if (const int status = RunReset(c); status != kScriptDone) return status;
    c.data.clear();
  }
  if (command == "receive") return RunReceive(c);
  if (command == "send") return RunSend(c);
  if (command == "query") return RunQuery(c);
  if (command == "block") return RunBlock(c);
  if (command == "capture") return RunCapture(c);
  if (command == "reset") return RunReset(c);
  if (command == "run") return RunSteps(c);
  if (command == "sleep") {
    const double end = c.clock.Now() + c.options.seconds;
    for (double left; (left = end - c.clock.Now()) > 0;) {
      if (const int sig = c.signals.Signalled(); sig != 0)
        return c.Report(kScriptSignalled + sig, std::string(strsignal(sig)) + " came");
      c.WaitForLine(static_cast<int>(std::min(left, 0.5) * 1000.0) + 1);
      // Board output meanwhile is no reply: it goes its way.
      if (const size_t waiting = c.port.Waiting(); waiting > 0)
        board::Output(c.line, c.port.Take(waiting));
    }
    c.data = "\"seconds\": " + std::to_string(c.options.seconds);
    return kScriptDone;
  }
  return c.Report(kScriptUsage, "no command '" + command + "'");
}

int RunScriptCommand(const std::vector<std::string>& args) {
  const ScriptOptions options = ParseScriptOptions(args);
  if (!options.error.empty()) {
    std::fprintf(stderr, "tavterm: %s\nTry 'tavterm %s --help'.\n", options.error.c_str(),
                 options.command.c_str());
    if (options.json || options.format == "json")
      std::fputs(
          JsonEnvelope(options.command, options.device, kScriptUsage, options.error, "").c_str(),
          stdout);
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
    port.SetNoReset(options.noReset);
    if (const int n = ComNumber(options.device); n > 0) {
      port.Open(n);
    } else {
      port.OpenDevice(options.device);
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
      if (options.json || options.format == "json" || options.command == "run")
        std::fputs(JsonEnvelope(options.command, options.device, kScriptPortFailed,
                                why.empty() ? "cannot open " + options.device : why, "")
                       .c_str(),
                   stdout);
      return kScriptPortFailed;
    }
    ScriptContext c{options,     port,  clock, signals, {port, clock, nullptr},
                    boardOutput, false, {},    {}};
    c.line.output = [&c](std::string_view bytes) {
      if (c.boardOutput) {
        std::fwrite(bytes.data(), 1, bytes.size(), c.boardOutput);
        std::fflush(c.boardOutput);
      } else {
        EscapedToStderr(bytes);
      }
    };
    status = RunOnPort(c);
    // A JSON result goes to stdout once, in its envelope, failed or not (a run wrote its own,
    // and block's -o FILE took it).
    if (c.JsonResult() && options.command != "run" &&
        !(options.command == "block" && !options.output.empty())) {
      const std::string out = c.Envelope(status);
      if ((std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) && status == 0)
        status = c.Report(kScriptFileError,
                          std::string("writing to stdout failed: ") + std::strerror(errno));
    }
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
