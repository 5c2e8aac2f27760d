// tavterm run DEVICE [FILE|-]: the steps, one a line, on one opening of the port, each step's
// result a JSON line on stdout as it ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/escaped_text.h"
#include "script/script_context.h"
#include "script/script_json.h"

namespace tav {
namespace {

// One line of the steps, without its end; false at the end of the input (or a read error).
bool NextLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

int RunSteps(ScriptContext& c) {
  const std::string source = c.options.operands.empty() ? "-" : c.options.operands[0];
  std::ifstream file;
  if (source != "-") {
    file.open(source);
    if (!file)
      return c.Report(kScriptFileError, EscapeControls(source) + ": " + std::strerror(errno));
  }
  std::istream& in = source == "-" ? std::cin : file;
  const unsigned long losses = c.port.LineLosses();
  int status = kScriptDone;
  std::string line;
  for (int number = 1; NextLine(in, line); ++number) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words;
    std::string error;
    ScriptOptions step;
    if (!SplitWords(line, words, error)) {
      step.command = "run";
      step.error = error;
    } else {
      step = ParseScriptOptions(words, false);
      if (step.error.empty() && step.noReset)
        step.error = step.command + ": --no-reset is for the opening: give it to run";
      if (step.error.empty() && step.help) step.error = step.command + ": --help is no step";
    }
    step.device = c.options.device;
    step.progressJson = step.progressJson || c.options.progressJson;
    ScriptContext s{step, c.port, c.clock, c.signals, c.line, c.boardOutput, true, {}, {}};
    const std::string where = "\"step\": " + std::to_string(number);
    int result;
    if (!step.error.empty()) {
      result = s.Report(kScriptUsage, step.error);
    } else if (c.port.LineLosses() != losses) {
      // No step runs on a line that came back: the board may not be where the run left it.
      result = s.Report(kScriptLineLost, "the line was lost before this step; the run ends");
    } else {
      result = RunOnPort(s);
    }
    const std::string out = s.Envelope(result, where);
    if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
      return c.Report(kScriptFileError,
                      std::string("writing to stdout failed: ") + std::strerror(errno));
    if (result != kScriptDone && status == kScriptDone) status = result;
    // A lost line or a signal ends the run whatever --keep-going says.
    const bool lost = c.port.LineLosses() != losses;
    if (lost || result >= kScriptSignalled || (result != kScriptDone && !c.options.keepGoing))
      return lost && status == kScriptDone ? kScriptLineLost : status;
  }
  if (const int sig = c.signals.Signalled(); sig != 0) {
    c.Report(kScriptSignalled + sig, std::string(strsignal(sig)) + " ended the run");
    return kScriptSignalled + sig;
  }
  return status;
}

}  // namespace tav
