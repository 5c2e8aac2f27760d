// The entry of the commands for scripts: the command line, the context each command runs in
// (the port, opened by the command once its own checks are done, as the interactive program
// opens it), and the command run.
#include <algorithm>
#include <cctype>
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
namespace {

constexpr const char* kCommandWords[] = {"receive", "send",  "query", "block",
                                         "capture", "reset", "run"};

// How many single-letter edits (insert, delete, change, swap of two neighbours) turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

bool IsScriptCommand(std::string_view word) {
  for (const char* w : kCommandWords)
    if (word == w) return true;
  return false;
}

std::string NearScriptCommand(std::string_view word) {
  if (word.size() < 3 || word.starts_with("-")) return {};
  std::string lower(word);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const char* w : kCommandWords)
    if (EditDistance(lower, w) <= (std::string_view(w).size() > 5 ? 2u : 1u)) return w;
  return {};
}

int RunOnPort(ScriptContext& c) {
  const std::string& command = c.options.command;
  if (command == "receive") return RunReceive(c);
  if (command == "send") return RunSend(c);
  if (command == "query") return RunQuery(c);
  if (command == "block") return RunBlock(c);
  if (command == "capture") return RunCapture(c);
  if (command == "reset") return RunReset(c);
  if (command == "run") return RunSteps(c);
  if (command == "sleep") {
    if (const int status = c.OpenPort(); status != kScriptDone) return status;
    const double end = c.clock.Now() + c.options.seconds;
    for (double left; (left = end - c.clock.Now()) > 0;) {
      if (const int sig = c.signals.Signalled(); sig != 0)
        return c.ReportSignal(sig, "nothing sent");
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
