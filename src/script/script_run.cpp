// The entry of the commands for scripts: the command line, the context each command runs in
// (the port, opened by the command once its own checks are done, as the interactive program
// opens it), and the command run.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "host/real_clock.h"
#include "line/device_port.h"
#include "model/escaped_text.h"
#include "script/script_commands.h"
#include "script/script_context.h"

namespace tav {
namespace {

constexpr const char* kCommandWords[] = {"receive", "send", "query", "block", "capture"};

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
    ScriptContext c(options, port, clock, signals, boardOutput);
    if (options.command == "receive") status = RunReceive(c);
    if (options.command == "send") status = RunSend(c);
    if (options.command == "query") status = RunQuery(c);
    if (options.command == "block") status = RunBlock(c);
    if (options.command == "capture") status = RunCapture(c);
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
