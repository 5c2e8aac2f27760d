// tavterm capture DEVICE: the board's output byte for byte to stdout or -o FILE, after --send's
// text, until --until's text, --seconds, a lost line, or SIGINT or SIGTERM.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/escaped_text.h"
#include "script/script_context.h"
#include "script/script_files.h"

namespace tav {
namespace {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

int RunCapture(ScriptContext& c) {
  const ScriptOptions& o = c.options;
  if (!o.output.empty()) {
    if (const std::string problem = OutputNameProblem(o.output); !problem.empty())
      return c.Report(kScriptFileError, EscapeControls(o.output) + " " + problem);
  }
  FILE* out = o.output.empty() ? stdout : std::fopen(o.output.c_str(), "wb");
  if (!out)
    return c.Report(kScriptFileError, EscapeControls(o.output) + ": " + std::strerror(errno));
  const std::string shownOut = o.output.empty() ? "stdout" : EscapeControls(o.output);
  if (const int status = c.OpenPort(); status != kScriptDone) {
    if (out != stdout) std::fclose(out);
    return status;
  }
  const unsigned long losses = c.lossesAtOpen;
  if (!o.send.empty()) c.port.Write(o.send);
  const double start = c.clock.Now();
  std::string tail;  // the last bytes, for an --until text split across pieces
  bool seen = false, lost = false, failed = false;
  int sig = 0;
  for (;;) {
    const size_t waiting = c.port.Waiting();
    std::string piece = waiting > 0 ? c.port.Take(waiting) : std::string();
    if (c.port.LineLosses() != losses) lost = true;
    if (!piece.empty() && !lost) {
      if (o.hasUntil) {
        // Up to the end of the text, nothing after it.
        const std::string joined = tail + piece;
        const size_t at = joined.find(o.until);
        if (at != std::string::npos) {
          piece.resize(at + o.until.size() - tail.size());
          seen = true;
        }
        tail = joined.size() > o.until.size() ? joined.substr(joined.size() - o.until.size() + 1)
                                              : joined;
      }
      if (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size() ||
          std::fflush(out) != 0) {
        failed = true;
        break;
      }
    }
    if (seen || lost) break;
    if ((sig = c.signals.Signalled()) != 0) break;
    const double left = o.seconds < 0 ? 1.0 : start + o.seconds - c.clock.Now();
    if (left <= 0) break;
    c.WaitForLine(static_cast<int>(std::min(left, 1.0) * 1000.0) + 1);
  }
  const int writeErrno = errno;
  const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (failed || !closed)
    return c.Report(kScriptFileError, "writing " + shownOut + " failed (" +
                                          std::strerror(failed ? writeErrno : errno) + ")");
  if (lost)
    return c.Report(kScriptLineLost,
                    "the line was lost" + c.LostWords() + "; what came is kept in " + shownOut);
  if (sig != 0 && !seen) return c.ReportSignal(sig, "what came is kept in " + shownOut);
  if (o.hasUntil && !seen) {
    return c.Report(kScriptUntilMissed, "'" + EscapeControls(o.until) + "' did not come before " +
                                            SecondsText(o.seconds) + " s passed");
  }
  return kScriptDone;
}

}  // namespace tav
