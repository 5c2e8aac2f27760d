// tavterm run DEVICE [FILE|-]: the steps, one a line, on one opening of the port, each step's
// result a JSON line on stdout as it ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/escaped_text.h"
#include "script/script_context.h"
#include "script/script_json.h"

namespace tav {
namespace {

// The steps' lines as they come from FILE or a pipe: each as soon as its end has come, the
// program on the other side of the pipe waiting for its result.
class StepLines {
 public:
  explicit StepLines(int fd) : fd_(fd) {}
  // The next line without its end; false at the end of the input, a read error or a signal.
  bool Next(std::string& line) {
    for (;;) {
      if (const size_t end = held_.find('\n'); end != std::string::npos) {
        line = held_.substr(0, end);
        held_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {  // the end, or a signal (EINTR), which the run then reports
        if (held_.empty()) return false;
        line.swap(held_);
        held_.clear();
        return true;
      }
      held_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string held_;
};

}  // namespace

int RunSteps(ScriptContext& c) {
  const std::string source = c.options.operands.empty() ? "-" : c.options.operands[0];
  const int fd = source == "-" ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO && fd >= 0) ::close(fd);
    }
  } closer{fd};
  if (fd < 0) {
    const int status =
        c.Report(kScriptFileError, EscapeControls(source) + ": " + std::strerror(errno));
    std::fputs(c.Envelope(status).c_str(), stdout);
    return status;
  }
  StepLines in(fd);
  // One opening (with --reset and the settle) for every step.
  if (const int status = c.OpenPort(); status != kScriptDone) {
    std::fputs(c.Envelope(status).c_str(), stdout);
    return status;
  }
  const unsigned long losses = c.lossesAtOpen;
  int status = kScriptDone;
  std::string line;
  for (int number = 1; in.Next(line); ++number) {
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
      for (const std::string& w : words)
        for (const char* opening : {"--no-reset", "--settle", "--wait-lock"})
          if (step.error.empty() && (w == opening || w.starts_with(std::string(opening) + "=")))
            step.error = step.command + ": " + opening + " is for the opening: give it to run";
      if (step.error.empty() && step.help) step.error = step.command + ": --help is no step";
    }
    step.device = c.options.device;
    step.progressJson = step.progressJson || c.options.progressJson;
    ScriptContext s(step, c.port, c.clock, c.signals, c.boardOutput);
    s.inRun = true;
    s.lossesAtOpen = c.lossesAtOpen;
    s.stderrMidLine = c.stderrMidLine;
    s.heard = c.heard;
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
    c.stderrMidLine = s.stderrMidLine;
    c.heard = s.heard;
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
    return c.ReportSignal(sig, "the steps after it not run");
  }
  return status;
}

}  // namespace tav
