// tavterm send DEVICE START FILE: the file's bytes (or stdin's) after one "D" command that
// announces their count.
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
namespace {

// Board memory ends at 65535: a download past it would wrap over address 0.
constexpr int64_t kBoardMemory = 65536;
// The pieces a send writes between its looks at the signals: a quarter of a second at 9600 baud.
constexpr int64_t kSendPiece = 256;

// Everything stdin gives, up to `most` bytes; false with errno on a failed read.
bool ReadAll(int fd, size_t most, std::string& bytes) {
  char buf[65536];
  // `most` is where reading stops, not where the bytes are cut: the last read can go past it by
  // almost a buffer, which is enough for the caller to see that there are too many.
  while (bytes.size() < most) {
    const ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;
    bytes.append(buf, static_cast<size_t>(k));
  }
  return true;
}

}  // namespace

// The size has to be known and found to fit before the command goes out, because the board then
// waits for that many bytes. So stdin is read whole and a file is measured first, and what can be
// refused is refused before the port opens.
int RunSend(ScriptContext& c) {
  const std::string& startText = c.options.operands[0];
  // --data's bytes stand in for FILE; they are held as stdin's are.
  const bool given = c.options.hasData;
  const std::string file = given ? std::string("--data") : c.options.operands[1];
  const bool fromStdin = !given && file == "-";
  const std::string shownFile = given ? file : fromStdin ? "stdin" : EscapeControls(file);
  long start = 0;
  if (!DecimalOperand(startText, 0, 65535, start))
    return c.Report(kScriptUsage, "START is 0 to 65535, not '" + EscapeControls(startText) + "'");
  if (file.empty()) return c.Report(kScriptUsage, "the file name is empty");
  if (fromStdin && c.inRun)  // stdin holds the run's steps
    return c.Report(kScriptUsage, "in a run the bytes come with --data BASE64, not from -");
  // START 65000 leaves room for 536 bytes, and the highest START, 65535, for 1, so room is never
  // 0.
  const int64_t room = kBoardMemory - start;
  int fd = -1;
  std::string held;  // stdin, read whole before anything is sent: its size goes into the command
  int64_t size = 0;
  if (given) {
    held = c.options.data;
    size = static_cast<int64_t>(held.size());
  } else if (fromStdin) {
    // One byte more than fits is enough to prove the input too long, so an endless stdin is not
    // read to its end.
    if (!ReadAll(STDIN_FILENO, static_cast<size_t>(room) + 1, held))
      return c.Report(kScriptFileError,
                      std::string("reading stdin failed: ") + std::strerror(errno));
    size = static_cast<int64_t>(held.size());
  } else {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check
    // below could refuse it; regular files read the same with it.
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return c.Report(kScriptFileError, shownFile + ": " + std::strerror(errno));
    struct stat st {};
    // The open descriptor is asked, not the name, so type and size belong to the file that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return c.Report(kScriptFileError, shownFile + ": not a regular file");
    }
    size = st.st_size;
  }
  // For refusals once a file may be open: closes it if there is one, then reports.
  auto refuse = [&](int status, const std::string& text) {
    if (fd >= 0) ::close(fd);
    return c.Report(status, text);
  };
  if (size == 0) return refuse(kScriptFileError, shownFile + " is empty: nothing sent");
  if (size > room) {
    // Reading of stdin stopped early, so its full size is unknown and only the limit it passed can
    // be told.
    const std::string sizeText =
        fromStdin ? "more than " + std::to_string(room) : std::to_string(size);
    return refuse(kScriptUsage, shownFile + " holds " + sizeText + " bytes, but from " + startText +
                                    " on the board has room for " + std::to_string(room) +
                                    " (START + size is at most 65536)");
  }
  if (const int status = c.OpenPort(); status != kScriptDone) {
    if (fd >= 0) ::close(fd);
    return status;
  }
  board::Failure why;
  const std::optional<unsigned long> losses = board::StartDownload(c.link, startText, size, &why);
  if (!losses) {
    if (fd >= 0) ::close(fd);
    return c.ReportFailure(why, "nothing sent");
  }
  ScriptProgress progress(c, "send", file, size);
  int readErrno = 0;
  size_t heldAt = 0;
  // Gives the sender the next n bytes, or fewer when the source has run out. The count is already
  // announced by then, so missing bytes are sent as 0 and counted in out.filled.
  auto read = [&](size_t n) {
    if (fromStdin || given) {
      // heldAt grows only by what was taken, so it never passes the end of held, where substr
      // would throw; at the end the piece is empty.
      std::string piece = held.substr(heldAt, n);
      heldAt += piece.size();
      return piece;
    }
    std::string piece(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t k = ::read(fd, piece.data() + got, n - got);
      if (k < 0 && errno == EINTR) continue;
      // 0 means that the file has become shorter since it was measured; readErrno then stays 0 and
      // the final message gives no reason.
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
      c.link, size, *losses, read, [&](int64_t done) { progress.Update(done); }, kSendPiece);
  // Nothing is read from here on, so the returns below need not close the file.
  if (fd >= 0) ::close(fd);
  c.data = "\"start\": " + std::to_string(start) + ", \"count\": " + std::to_string(size) +
           ", \"sent\": " + std::to_string(out.sent) +
           ", \"file\": " + (given ? std::string("null") : JsonText(file));
  const std::string counts =
      std::to_string(out.sent) + " of " + std::to_string(size) + " bytes of " + shownFile;
  // A lost line is checked first, so it is the cause reported even if the send also stalled or was
  // stopped. These early ends call Update, keeping Finish for a send that went through.
  if (out.lineLost || c.LostSinceOpen()) {
    progress.Update(out.sent);
    return c.Report(kScriptLineLost, counts + " went out before the line was lost" + c.LostWords());
  }
  // Shares its status with a lost line; only the message tells them apart, with the number of
  // bytes the board still waits for.
  if (out.stalled) {
    progress.Update(out.sent);
    return c.Report(kScriptLineLost, counts +
                                         " went out, then the line stopped taking bytes; the "
                                         "board still waits for the other " +
                                         std::to_string(size - out.sent));
  }
  if (out.stopped) {
    progress.Update(out.sent);
    const int sig = c.signals.Signalled();
    return c.Report(kScriptSignalled + sig,
                    counts + " went out before " + SignalName(sig) +
                        " ended the send; the board still waits for the other " +
                        std::to_string(size - out.sent));
  }
  progress.Finish(out.sent);
  // Board output that came meanwhile is no reply: it goes its way.
  if (const size_t waiting = c.port.Waiting(); waiting > 0)
    board::Output(c.link, c.port.Take(waiting));
  // The board got its full count and waits for nothing, but part of its memory now holds zeros in
  // place of the file's bytes, so the command still fails.
  if (out.filled > 0)
    return c.Report(kScriptFileError,
                    std::to_string(out.filled) + " of the " + std::to_string(size) + " bytes of " +
                        shownFile + " could not be read and were sent as 0" +
                        (readErrno ? std::string(" (") + std::strerror(readErrno) + ")" : ""));
  return kScriptDone;
}

}  // namespace tav
