// tavterm receive DEVICE START COUNT FILE: the upload into FILE.partial, renamed to FILE once
// every byte has come.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/exchange.h"
#include "board/transfers.h"
#include "model/escaped_text.h"
#include "script/script_context.h"

namespace tav {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int RunReceive(ScriptContext& c) {
  const std::string& startText = c.options.operands[0];
  const std::string& countText = c.options.operands[1];
  const std::string& file = c.options.operands[2];
  long start = 0, count = 0;
  if (!DecimalOperand(startText, 0, 65535, start))
    return c.Report(kScriptUsage, "START is 0 to 65535, not '" + EscapeControls(startText) + "'");
  if (!DecimalOperand(countText, 1, 65536, count))
    return c.Report(kScriptUsage, "COUNT is 1 to 65536, not '" + EscapeControls(countText) + "'");
  const std::string partial = file + ".partial";
  const std::string shownPartial = EscapeControls(partial);
  // The file is made before anything goes to the board: a name that cannot be written costs
  // the board nothing.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return c.Report(kScriptFileError, shownPartial + ": " + std::strerror(errno));

  board::Failure why;
  const std::string command = board::UploadCommand(startText, countText);
  if (!board::WaitForQuietLine(c.line, &why)) {
    ::close(fd);
    ::unlink(partial.c_str());
    return c.ReportFailure(why, command);
  }
  if (const int sig = c.signals.Signalled(); sig != 0) {  // ended before anything went out
    ::close(fd);
    ::unlink(partial.c_str());
    return c.Report(kScriptSignalled + sig,
                    std::string(strsignal(sig)) + ": " + command + " not sent");
  }
  const unsigned long losses = c.losses;  // a loss since the open: nothing goes out
  if (c.port.LineLosses() != losses) {
    ::close(fd);
    ::unlink(partial.c_str());
    return c.Report(kScriptLineLost, "the line was lost: " + command + " not sent");
  }
  c.port.Write(command);

  ScriptProgress progress(c, "receive", file, count);
  bool writeFailed = false;
  int writeErrno = 0;
  double lastByte = c.clock.Now();
  int64_t seen = 0;
  bool timedOut = false;
  board::UploadWatch watch;
  watch.goOn = [&] {
    if (c.signals.Signalled() != 0) return false;
    if (c.clock.Now() - lastByte > c.options.timeout) {
      timedOut = true;
      return false;
    }
    return true;
  };
  watch.idle = [&] { c.WaitForLine(100); };
  watch.store = [&](std::string_view piece) {
    lastByte = c.clock.Now();
    seen += static_cast<int64_t>(piece.size());
    if (!writeFailed && !WriteAll(fd, piece)) writeFailed = true, writeErrno = errno;
  };
  watch.progress = [&](int64_t done) { progress.Update(done); };
  board::UploadResult r = board::TakeUpload(c.line, count, losses, watch);
  board::Output(c.line, r.beyond);
  if (r.received == count)
    progress.Finish(r.received);
  else
    progress.Update(r.received);
  if (::close(fd) != 0 && !writeFailed) writeFailed = true, writeErrno = errno;

  const std::string counts = std::to_string(r.received) + " of " + std::to_string(count) + " bytes";
  if (writeFailed)
    return c.Report(kScriptFileError, std::string("writing ") + shownPartial + " failed (" +
                                          std::strerror(writeErrno) + ") with " + counts + " come");
  if (r.lineLost)
    return c.Report(kScriptLineLost,
                    counts + " came before the line was lost; kept in " + shownPartial);
  if (r.stopped && !timedOut) {
    const int sig = c.signals.Signalled();
    c.Report(kScriptSignalled + sig, counts + " came before " + strsignal(sig) +
                                         " ended the receive; kept in " + shownPartial);
    return kScriptSignalled + sig;
  }
  if (r.stopped) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", c.options.timeout);
    return c.Report(kScriptNoAnswer, counts + " came, then the board sent nothing for " + seconds +
                                         " s; kept in " + shownPartial);
  }
  if (::rename(partial.c_str(), file.c_str()) != 0)
    return c.Report(kScriptFileError, "renaming " + shownPartial + " to " + EscapeControls(file) +
                                          " failed: " + std::strerror(errno));
  return kScriptDone;
}

}  // namespace tav
