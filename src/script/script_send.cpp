// tavterm send DEVICE START FILE: the file's bytes after one "D" command that announces its
// size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/exchange.h"
#include "board/transfers.h"
#include "model/escaped_text.h"
#include "script/script_context.h"

namespace tav {

int RunSend(ScriptContext& c) {
  const std::string& startText = c.options.operands[0];
  const std::string& file = c.options.operands[1];
  const std::string shownFile = EscapeControls(file);
  long start = 0;
  if (!DecimalOperand(startText, 0, 65535, start))
    return c.Report(kScriptUsage, "START is 0 to 65535, not '" + EscapeControls(startText) + "'");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return c.Report(kScriptFileError, shownFile + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return c.Report(kScriptFileError, shownFile + ": not a regular file");
  }
  const int64_t size = st.st_size;
  if (size == 0) {
    ::close(fd);
    return c.Report(kScriptFileError, shownFile + " is empty: nothing sent");
  }
  board::Failure why;
  const std::string command = board::DownloadCommand(startText, size);
  if (!board::WaitForQuietLine(c.line, &why)) {
    ::close(fd);
    return c.ReportFailure(why, command);
  }
  if (const int sig = c.signals.Signalled(); sig != 0) {  // ended before anything went out
    ::close(fd);
    return c.Report(kScriptSignalled + sig,
                    std::string(strsignal(sig)) + ": " + command + " not sent");
  }
  const unsigned long losses = c.losses;  // a loss since the open: nothing goes out
  if (c.port.LineLosses() != losses) {
    ::close(fd);
    return c.Report(kScriptLineLost, "the line was lost: " + command + " not sent");
  }
  c.port.Write(command);
  ScriptProgress progress(c, "send", file, size);
  int readErrno = 0;
  auto read = [&](size_t n) {
    std::string piece(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t k = ::read(fd, piece.data() + got, n - got);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        if (k < 0) readErrno = errno;
        break;
      }
      got += static_cast<size_t>(k);
    }
    piece.resize(got);
    return piece;
  };
  const board::DownloadResult out = board::SendDownload(
      c.line, size, losses, read, [&](int64_t done) { progress.Update(done); },
      [&] { return c.signals.Signalled() == 0; });
  ::close(fd);
  if (out.stopped) {
    progress.Update(out.sent);
    const int sig = c.signals.Signalled();
    return c.Report(kScriptSignalled + sig,
                    std::to_string(out.sent) + " of " + std::to_string(size) + " bytes of " +
                        shownFile + " went out before " + strsignal(sig) + " ended the send");
  }
  if (out.lineLost) {
    progress.Update(out.sent);
    return c.Report(kScriptLineLost, std::to_string(out.sent) + " of " + std::to_string(size) +
                                         " bytes of " + shownFile +
                                         " went out before the line was lost");
  }
  progress.Finish(out.sent);
  // Board output that came meanwhile is no reply: it goes its way.
  if (const size_t waiting = c.port.Waiting(); waiting > 0)
    board::Output(c.line, c.port.Take(waiting));
  if (out.filled > 0)
    return c.Report(kScriptFileError,
                    std::to_string(out.filled) + " of the " + std::to_string(size) + " bytes of " +
                        shownFile + " could not be read and were sent as 0" +
                        (readErrno ? std::string(" (") + std::strerror(readErrno) + ")" : ""));
  return kScriptDone;
}

}  // namespace tav
