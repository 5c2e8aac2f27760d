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
#include "script/script_json.h"

namespace tav {

int RunSend(ScriptContext& c) {
  const std::string& startText = c.options.operands[0];
  // --data's bytes stand in for FILE.
  const bool given = c.options.hasData;
  const std::string file = given ? std::string() : c.options.operands[1];
  const std::string shownFile = given ? std::string("--data") : EscapeControls(file);
  long start = 0;
  if (!DecimalOperand(startText, 0, 65535, start))
    return c.Report(kScriptUsage, "START is 0 to 65535, not '" + EscapeControls(startText) + "'");
  const int fd = given ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && !given) return c.Report(kScriptFileError, shownFile + ": " + std::strerror(errno));
  struct stat st {};
  if (!given && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return c.Report(kScriptFileError, shownFile + ": not a regular file");
  }
  const int64_t size = given ? static_cast<int64_t>(c.options.data.size()) : st.st_size;
  auto closeFile = [&] {
    if (fd >= 0) ::close(fd);
  };
  auto result = [&](int64_t sent, int status) {
    c.data = "\"start\": " + std::to_string(start) + ", \"count\": " + std::to_string(size) +
             ", \"sent\": " + std::to_string(sent) +
             ", \"file\": " + (given ? std::string("null") : JsonText(file));
    return status;
  };
  if (size == 0) {
    closeFile();
    return c.Report(kScriptFileError, shownFile + " is empty: nothing sent");
  }
  board::Failure why;
  const std::string command = board::DownloadCommand(startText, size);
  if (!board::WaitForQuietLine(c.line, &why)) {
    closeFile();
    return result(0, c.ReportFailure(why, command));
  }
  if (const int sig = c.signals.Signalled(); sig != 0) {  // ended before anything went out
    closeFile();
    return c.Report(kScriptSignalled + sig,
                    std::string(strsignal(sig)) + ": " + command + " not sent");
  }
  const unsigned long losses = c.port.LineLosses();
  c.port.Write(command);
  ScriptProgress progress(c, "send", file, size);
  int readErrno = 0;
  size_t givenAt = 0;
  auto read = [&](size_t n) {
    if (given) {
      std::string piece = c.options.data.substr(givenAt, n);
      givenAt += piece.size();
      return piece;
    }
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
  const board::DownloadResult out =
      board::SendDownload(c.line, size, losses, read, [&](int64_t done) { progress.Update(done); });
  closeFile();
  result(out.sent, 0);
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
