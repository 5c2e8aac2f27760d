// tavterm receive DEVICE START COUNT FILE: the upload into FILE.partial, renamed to FILE once
// every byte has come and nothing more.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/exchange.h"
#include "board/transfers.h"
#include "model/escaped_text.h"
#include "script/script_context.h"
#include "script/script_files.h"
#include "script/script_json.h"

namespace tav {

// Takes a stretch of board memory into a file, stdout or a run's result: operands and output are
// checked first, then the port is opened and the upload started, and TakeUpload drives the
// callbacks. These share local state: store stamps lastByte, goOn measures the silence from it,
// and timedOut later tells a silence from a signal. An output made by PrepareOutput is ended by
// DropOutput if the upload never starts, else by FinishOutput. The order of the checks at the end
// decides which cause is reported when several hold.
int RunReceive(ScriptContext& c) {
  const std::string& startText = c.options.operands[0];
  const std::string& countText = c.options.operands[1];
  // The numbers serve the range checks, the counting and the result; the upload command is built
  // from the operands' own text.
  long start = 0, count = 0;
  if (!DecimalOperand(startText, 0, 65535, start))
    return c.Report(kScriptUsage, "START is 0 to 65535, not '" + EscapeControls(startText) + "'");
  if (!DecimalOperand(countText, 1, 65536, count))
    return c.Report(kScriptUsage, "COUNT is 1 to 65536, not '" + EscapeControls(countText) + "'");
  // The file is checked and made before the port opens: a name that cannot be written costs
  // the board nothing.
  // In a run, "-" gives the bytes in the result (base64): stdout is the run's.
  const bool toResult = c.inRun && c.options.operands[2] == "-";
  std::string bytes;
  OutputFile f;
  if (toResult) {
    f.shown = "the result";
  } else if (const int status = PrepareOutput(c, c.options.operands[2], true, f);
             status != kScriptDone) {
    return status;
  }
  if (const int status = c.OpenPort(); status != kScriptDone) {
    DropOutput(f);
    return status;
  }
  board::Failure why;
  const std::optional<unsigned long> losses =
      board::StartUpload(c.link, startText, countText, &why);
  // Only an empty optional means failure; a loss count of 0 is a good start.
  if (!losses) {
    DropOutput(f);
    return c.ReportFailure(why, "nothing written");
  }
  const std::string command = board::UploadCommand(startText, countText);

  ScriptProgress progress(c, "receive", c.options.operands[2], count);
  bool writeFailed = false;
  int writeErrno = 0;
  // The silence is timed from here, so the timeout covers the wait for the first byte too.
  double lastByte = c.clock.Now();
  bool timedOut = false;
  auto write = [&](std::string_view piece) {
    if (toResult) {
      bytes.append(piece);
    } else if (!writeFailed && !WriteAll(f.fd, piece)) {
      // errno is saved at once, as later calls may change it. After a failure nothing more is
      // written, but goOn does not look at writeFailed, so the upload is still taken and counted.
      writeFailed = true, writeErrno = errno;
    }
  };
  board::UploadWatch watch;
  watch.goOn = [&] {
    if (c.signals.Signalled() != 0) return false;
    // This limits a silence, not the whole upload: with a timeout of 3, a piece every 2 seconds
    // keeps it going however long it takes.
    if (c.clock.Now() - lastByte > c.options.timeout) {
      timedOut = true;
      return false;
    }
    return true;
  };
  watch.idle = [&] { c.WaitForLine(100); };
  watch.store = [&](std::string_view piece) {
    lastByte = c.clock.Now();
    write(piece);
  };
  watch.progress = [&](int64_t done) { progress.Update(done); };
  board::UploadResult r = board::TakeUpload(c.link, count, *losses, watch);
  // Bytes past the count within the reply: the reply is not the memory asked for (a banner in
  // front of it, say). They are kept with the rest, and FILE is not written.
  const bool tooMany = !r.lineLost && !r.stopped && !r.beyond.empty();
  // r.received does not count these bytes, so the file or the base64 can hold more than "received"
  // says.
  if (tooMany) write(r.beyond);
  if (r.received == count && !tooMany)
    progress.Finish(r.received);
  else
    progress.Update(r.received);
  // LostSinceOpen adds a loss that TakeUpload did not see, one just after the last byte; even a
  // full count is then not whole.
  const bool lost = r.lineLost || c.LostSinceOpen();
  // Set before the returns below, so a failed receive still tells in its result how much came.
  c.data = "\"start\": " + std::to_string(start) + ", \"count\": " + std::to_string(count) +
           ", \"received\": " + std::to_string(r.received) +
           ", \"file\": " + (toResult ? std::string("null") : JsonText(c.options.operands[2]));
  if (toResult) c.data += ", \"base64\": " + JsonText(Base64(bytes));
  const bool whole = r.received == count && !tooMany && !lost && !writeFailed;
  if (f.toStdout && !writeFailed && std::fflush(stdout) != 0) writeFailed = true;
  const std::string kept = toResult     ? "kept in the result"
                           : f.toStdout ? "written to stdout"
                                        : "kept in " + EscapeControls(f.partial);
  // A failed write is reported ahead of a lost line or a silence. FinishOutput is told that the
  // data is not whole, and its own status is dropped in favour of this one.
  if (writeFailed) {
    (void)FinishOutput(c, f, false);
    return c.Report(kScriptFileError,
                    "writing " + (f.toStdout ? f.shown : EscapeControls(f.partial)) + " failed (" +
                        std::strerror(writeErrno) + ") with " + std::to_string(r.received) +
                        " of " + std::to_string(count) + " bytes come; " +
                        (f.toStdout ? std::string("stdout had some of them")
                                    : EscapeControls(f.partial) + " holds " +
                                          std::to_string(PartialSize(f)) + " bytes"));
  }
  if (!toResult)
    if (const int status = FinishOutput(c, f, whole); status != kScriptDone) return status;
  if (whole) return kScriptDone;
  const std::string counts = std::to_string(r.received) + " of " + std::to_string(count) + " bytes";
  if (lost) {
    if (!r.lineLost)  // the whole upload came, and the line went right after it
      return c.Report(kScriptLineLost, "the line was lost right after " + command + c.LostWords() +
                                           "; " + counts + " " + kept + ", " + f.shown +
                                           " not written");
    return c.Report(kScriptLineLost,
                    counts + " came before the line was lost" + c.LostWords() + "; " + kept);
  }
  // With COUNT 100 and 5 bytes beyond it, the message says that 105 came and only 100 were asked.
  if (tooMany)
    return c.Report(kScriptNoAnswer,
                    std::to_string(r.received + static_cast<int64_t>(r.beyond.size())) +
                        " bytes came in answer to " + command + ", only " + countText +
                        " asked; all " + kept + ", " + f.shown + " not written");
  // goOn stops the upload for a signal or a timeout only, so without timedOut there is a signal to
  // name; SIGINT, 2, gives status 130.
  if (r.stopped && !timedOut) {
    const int sig = c.signals.Signalled();
    return c.Report(kScriptSignalled + sig,
                    counts + " came before " + SignalName(sig) + " ended the receive; " + kept);
  }
  // %g keeps the number as short as a user would type it: 3 rather than 3.000000.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", c.options.timeout);
  return c.Report(kScriptNoAnswer,
                  counts + " came, then the board sent nothing for " + seconds + " s; " + kept);
}

}  // namespace tav
