// tavterm capture DEVICE: the board's output byte for byte to stdout or -o FILE (or into the
// result, with --json and in a run), after --send's text, until one of the --until texts or the
// --until-regex, a --fail-on text, --seconds, a lost line, or SIGINT or SIGTERM.
#include <regex.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "model/escaped_text.h"
#include "script/script_context.h"
#include "script/script_files.h"
#include "script/script_json.h"

namespace tav {
namespace {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// What ends a capture once it has come: its end in the text so far, and which it was.
struct Ending {
  size_t end = std::string::npos;
  std::string kind;  // "until", "until-regex" or "fail-on"
  std::string what;  // the text, or what the expression matched
};

// The earliest end of a text of `texts` in `all`, looked for from `from` on.
void Earliest(const std::string& all, size_t from, const std::vector<std::string>& texts,
              const char* kind, Ending& best) {
  for (const std::string& t : texts) {
    const size_t at = all.find(t, from > t.size() ? from - t.size() + 1 : 0);
    if (at != std::string::npos && at + t.size() < best.end) best = {at + t.size(), kind, t};
  }
}

struct Regex {
  regex_t re;
  ~Regex() { regfree(&re); }
};

}  // namespace

int RunCapture(ScriptContext& c) {
  const ScriptOptions& o = c.options;
  std::unique_ptr<Regex> regex;
  if (!o.untilRegex.empty()) {
    regex = std::make_unique<Regex>();
    if (const int err = regcomp(&regex->re, o.untilRegex.c_str(), REG_EXTENDED); err != 0) {
      char why[256];
      regerror(err, &regex->re, why, sizeof why);
      regex.reset();
      return c.Report(kScriptUsage, "--until-regex '" + EscapeControls(o.untilRegex) + "': " + why);
    }
  }
  if (!o.output.empty()) {
    if (const std::string problem = OutputNameProblem(o.output); !problem.empty())
      return c.Report(kScriptFileError, EscapeControls(o.output) + " " + problem);
  }
  // The bytes go to -o FILE, else to stdout, unless the result carries them.
  const bool toResult = c.JsonResult();
  FILE* out = !o.output.empty() ? std::fopen(o.output.c_str(), "wb") : toResult ? nullptr : stdout;
  if (!o.output.empty() && !out)
    return c.Report(kScriptFileError, EscapeControls(o.output) + ": " + std::strerror(errno));
  const std::string shownOut = o.output.empty() ? "stdout" : EscapeControls(o.output);
  if (const int status = c.OpenPort(); status != kScriptDone) {
    if (out && out != stdout) std::fclose(out);
    return status;
  }
  const unsigned long losses = c.lossesAtOpen;
  if (!o.send.empty()) c.port.Write(o.send);
  const double start = c.clock.Now();
  std::string all;  // what came so far
  Ending ending;
  bool lost = false, failed = false;
  int sig = 0;
  for (;;) {
    // What came before a loss is captured too.
    std::string piece = board::TakeOfConnection(c.port, losses, lost);
    if (!piece.empty()) {
      const size_t from = all.size();
      all += piece;
      Earliest(all, from, o.untils, "until", ending);
      Earliest(all, from, o.failOn, "fail-on", ending);
      regmatch_t m;
      if (regex && regexec(&regex->re, all.c_str(), 1, &m, 0) == 0 &&
          static_cast<size_t>(m.rm_eo) < ending.end && m.rm_eo > 0)
        ending = {static_cast<size_t>(m.rm_eo), "until-regex",
                  all.substr(static_cast<size_t>(m.rm_so), static_cast<size_t>(m.rm_eo - m.rm_so))};
      // Up to the end of what ended it, nothing after it.
      if (ending.end != std::string::npos) {
        piece.resize(piece.size() - (all.size() - ending.end));
        all.resize(ending.end);
      }
      if (out && (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size() ||
                  std::fflush(out) != 0)) {
        failed = true;
        break;
      }
    }
    if (ending.end != std::string::npos || lost) break;
    if ((sig = c.signals.Signalled()) != 0) break;
    const double left = o.seconds < 0 ? 1.0 : start + o.seconds - c.clock.Now();
    if (left <= 0) break;
    c.WaitForLine(static_cast<int>(std::min(left, 1.0) * 1000.0) + 1);
  }
  const int writeErrno = errno;
  const bool closed = !out || (out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0);
  if (toResult) {
    const std::string endedBy = failed || !closed      ? "write failed"
                                : !ending.kind.empty() ? ending.kind
                                : lost                 ? "line lost"
                                : sig != 0             ? "signal"
                                                       : "seconds";
    c.data = "\"text\": " + JsonString(all) + ", \"bytes\": " + std::to_string(all.size()) +
             ", \"ended_by\": " + JsonText(endedBy) +
             ", \"matched\": " + (ending.kind.empty() ? "null" : JsonString(ending.what));
    if (!o.output.empty()) c.data += ", \"file\": " + JsonText(o.output);
  }
  if (failed || !closed)
    return c.Report(kScriptFileError, "writing " + shownOut + " failed (" +
                                          std::strerror(failed ? writeErrno : errno) + ")");
  if (lost)
    return c.Report(kScriptLineLost,
                    "the line was lost" + c.LostWords() + "; what came is kept in " + shownOut);
  if (ending.kind == "fail-on")
    return c.Report(kScriptFailOnSeen, "'" + EscapeControls(ending.what) + "' came");
  if (sig != 0 && ending.kind.empty())
    return c.ReportSignal(sig, "what came is kept in " + shownOut);
  if (o.hasUntil && ending.kind.empty()) {
    std::string wanted;
    for (const std::string& t : o.untils)
      wanted += (wanted.empty() ? "'" : ", '") + EscapeControls(t) + "'";
    if (!o.untilRegex.empty())
      wanted += (wanted.empty() ? "" : ", ") + std::string("the expression '") +
                EscapeControls(o.untilRegex) + "'";
    return c.Report(kScriptUntilMissed,
                    wanted + " did not come before " + SecondsText(o.seconds) + " s passed");
  }
  return kScriptDone;
}

}  // namespace tav
