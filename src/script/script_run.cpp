// The entry of the commands for scripts: the command line, the context each command runs in
// (the port, opened by the command once its own checks are done, as the interactive program
// opens it), and the command's runner, found in the table by its word.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/real_clock.h"
#include "line/device_port.h"
#include "model/escaped_text.h"
#include "script/script_commands.h"
#include "script/script_context.h"
#include "script/script_json.h"

namespace tav {

int RunOnPort(ScriptContext& c) {
  const ScriptCommand* command = FindScriptCommand(c.options.command, c.inRun);
  if (!command) return c.Report(kScriptUsage, "no command '" + c.options.command + "'");
  return command->run(c);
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
    port.StayLost();  // a command begun on one connection never goes on over another
    ScriptContext c(options, port, clock, signals, boardOutput);
    status = RunOnPort(c);
    // A JSON result goes to stdout once, in its envelope, failed or not (a run wrote its own,
    // and block's -o FILE took it).
    if (c.JsonResult() && options.command != "run" &&
        !(options.command == "block" && !options.output.empty())) {
      const std::string out = c.Envelope(status);
      if ((std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) && status == 0)
        status = c.Report(kScriptFileError,
                          std::string("writing stdout failed (") + std::strerror(errno) + ")");
    }
    if (port.IsOpen()) port.Close();
    if (c.stderrMidLine) std::fputc('\n', stderr);
  }
  if (boardOutput && std::fclose(boardOutput) != 0 && status == kScriptDone) {
    std::fprintf(stderr, "tavterm: %s: writing the board output failed: %m\n",
                 options.command.c_str());
    status = kScriptFileError;
  }
  return status;
}

}  // namespace tav
