// The commands' shared machinery: signals, the port's opening and settling, failure lines,
// progress, waits for the line.
#include "script/script_context.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/exchange.h"
#include "board/line_reset.h"
#include "disk/transfer_progress.h"
#include "line/network_form.h"
#include "line/server_words.h"
#include "model/escaped_text.h"
#include "script/script_json.h"

namespace tav {
namespace {

// Every signal whose default is to end the program (SIGPIPE is ignored: a closed stdout is a
// failed write, told as such).
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ, SIGIO,
                                  SIGPWR,  SIGSYS,    SIGTRAP, SIGSTKFLT};

// Installing and restoring the handlers both go through here, so the two cover the same set of
// signals.
template <class F>
void ForEachEndingSignal(F f) {
  for (const int sig : kEndingSignals) f(sig);
  // The real-time signals are walked at run time because SIGRTMIN and SIGRTMAX need not be
  // constants, so they cannot stand in the constexpr array.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// The write end of the signal pipe. It is a global because a handler is given nothing but the
// signal's number; -1 means there is no pipe to write to.
int g_signalWrite = -1;

// This can interrupt the program anywhere, so it does nothing but write(), which is allowed in a
// handler. errno is put back because the interrupted code may be about to read it after a failed
// call of its own.
void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  // The pipe does not block, so a full one drops the byte. That loses nothing that counts, as only
  // the first signal is kept.
  if (g_signalWrite >= 0) (void)!::write(g_signalWrite, &b, 1);
  errno = saved;
}

// The first signal read from the pipe, or 0. It is not cleared again, so each later question gets
// the same answer. The handler does not touch it, which is why a plain int will do.
int g_signalled = 0;

// How much of the board's last output is kept for a server's words.
constexpr size_t kHeardKept = 240;

// COM1 to COM4, in any case: the port number, else 0.
int ComNumber(const std::string& device) {
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'C' is 0x43 and becomes 0x63,
  // 'c'. "COM5" gives 0 and is then opened as a device name.
  if (device.size() != 4) return 0;
  if ((device[0] | 0x20) != 'c' || (device[1] | 0x20) != 'o' || (device[2] | 0x20) != 'm') return 0;
  return device[3] >= '1' && device[3] <= '4' ? device[3] - '0' : 0;
}

// The prefixes are matched in lower case only. The answer decides whether the name is parsed
// before the open and whether a lost line is told with the server's words.
bool IsNetworkName(const std::string& device) {
  return device.starts_with("rfc2217://") || device.starts_with("tcp://") ||
         device.starts_with("gensio:");
}

// Board output on stderr: control characters and bytes from 0x80 on as \xNN, a line feed kept
// as the end of a line.
std::string EscapedBoardBytes(std::string_view bytes) {
  // The bytes are handled as unsigned, since a signed char would be negative from 0x80 on, miss
  // the test below and index kHex out of range. 0xE9 becomes \xE9: 0xE9 >> 4 is 14, 'E', and 0xE9
  // & 15 is 9.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\n') {
      // Written twice, once as a visible \n and once as a real line feed, so the reader sees both
      // the byte and the line break.
      text += "\\n\n";
    } else if (b >= 0x80) {
      text += "\\x";
      text += kHex[b >> 4];
      text += kHex[b & 15];
    } else {
      text += EscapeControls(std::string_view(&ch, 1));
    }
  }
  return text;
}

}  // namespace

// The pipe is made before the handlers are installed; a signal between the two would otherwise
// find nowhere to write. O_NONBLOCK lets HandleEvents read until the pipe is empty without hanging
// there.
ScriptSignals::ScriptSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    readFd_ = fds[0];
    g_signalWrite = fds[1];
  }
  // Zeroed, so sa_flags has no SA_RESTART: a signal makes a waiting system call return with EINTR
  // instead of going on, which is why WriteAll has to retry.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ForEachEndingSignal([&sa](int sig) { ::sigaction(sig, &sa, nullptr); });
  ::signal(SIGPIPE, SIG_IGN);  // a closed stdout is a failed write, told as such
}

// The default actions come back before the pipe is closed. In the other order a late signal could
// write into a closed descriptor, or one since reused for something else.
ScriptSignals::~ScriptSignals() {
  ForEachEndingSignal([](int sig) { ::signal(sig, SIG_DFL); });
  if (g_signalWrite >= 0) ::close(g_signalWrite);
  g_signalWrite = -1;
  if (readFd_ >= 0) ::close(readFd_);
}

void ScriptSignals::HandleEvents() {
  unsigned char b[16];
  // Reads until the pipe is empty, or poll in WaitForLine would keep returning at once. Bytes come
  // out in order of arrival, so b[0] of the first read is the first signal.
  while (::read(readFd_, b, sizeof b) > 0)
    if (g_signalled == 0) g_signalled = b[0];
}

// Reads the pipe itself, so it can be asked at any time without a wait before it.
int ScriptSignals::Signalled() {
  if (readFd_ >= 0) HandleEvents();
  return g_signalled;
}

std::string ScriptContext::Envelope(int status, const std::string& extra) const {
  return JsonEnvelope(options.command, options.device, status, error, data, extra);
}

// The link's callbacks hold this object's address, so the context has to stay where it is for as
// long as the link or a copy of it is used.
ScriptContext::ScriptContext(const ScriptOptions& o, SerialPort& p, Clock& k, ScriptSignals& s,
                             FILE* out)
    : options(o), port(p), clock(k), signals(s), link{p, k, nullptr}, boardOutput(out) {
  link.output = [this](std::string_view bytes) { BoardOutput(bytes); };
  link.checked = true;
  // A --timeout given to receive is not passed on here; its link keeps the default reply time.
  if (o.command != "receive" && o.timeoutGiven) link.replySeconds = o.timeout;
  link.stop = [this] { return signals.Signalled() != 0; };
  // Rounded up to whole milliseconds: 0.0004 s becomes 1 ms. Cut down to 0, poll would return at
  // once and the wait would turn into a busy loop.
  link.idle = [this](double seconds) { WaitForLine(static_cast<int>(seconds * 1000.0 + 0.999)); };
}

void ScriptContext::BoardOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  heard += bytes;
  // Drops from the front: with 200 bytes held and 100 new ones, the oldest 60 go. LostWords looks
  // for the server's words in what remains.
  if (heard.size() > kHeardKept) heard.erase(0, heard.size() - kHeardKept);
  if (boardOutput) {
    // A board output file gets the raw bytes; only stderr gets them escaped.
    std::fwrite(bytes.data(), 1, bytes.size(), boardOutput);
    std::fflush(boardOutput);
    return;
  }
  const std::string text = EscapedBoardBytes(bytes);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  // Remembered so that Report and the progress display can end the board's unfinished line before
  // writing their own.
  stderrMidLine = !text.empty() && text.back() != '\n';
}

int ScriptContext::OpenPort() {
  // A step of a run works on the run's opening: the port is open and has settled.
  if (inRun) return options.reset.empty() ? kScriptDone : ResetBoard();
  if (IsNetworkName(options.device)) {
    NetworkForm form;
    // This local hides the member of the same name; the member, which goes into the JSON result,
    // is filled by Report.
    std::string error;
    if (!ParseNetworkForm(options.device, form, error))
      return Report(kScriptUsage, EscapeControls(options.device) + ": " + error);
  }
  const double start = clock.Now();
  for (;;) {
    // Taken before the open: a server may close the connection as soon as it is made.
    lossesAtOpen = port.LineLosses();
    if (const int n = ComNumber(options.device); n > 0) {
      port.Open(n);
    } else {
      port.OpenDevice(options.device);
    }
    if (port.IsOpen()) break;
    // A network open that a signal ended.
    if (const int sig = signals.Signalled(); sig != 0)
      return ReportSignal(sig, "the open was given up; nothing sent");
    std::string why = port.OpenFailure();
    if (why.empty()) why = "tavterm: cannot open " + EscapeControls(options.device);
    // Both cases are told by the wording of the port's message. If that wording changes, a held
    // port is no longer waited for and the exit status changes too.
    const bool held = why.find("held by another program") != std::string::npos;
    // A server that took the connection and closed it again with its words.
    const bool closed = why.find(" closed the connection: \"") != std::string::npos;
    // Only a held port is tried again. With a waitLock of 0 no time can be less than it, so the
    // first failure is final; with 2 the open is retried every 0.1 s until two seconds have
    // passed.
    if (held && clock.Now() - start < options.waitLock) {
      if (const int sig = signals.Signalled(); sig != 0)
        return ReportSignal(sig, "waiting for the port; nothing sent");
      clock.Pause(0.1);
      continue;
    }
    if (stderrMidLine) std::fputc('\n', stderr);
    std::fprintf(stderr, "%s\n", why.c_str());
    // The message carries its own "tavterm: ", so it is printed directly and not through Report,
    // which would add a second one. The 9 is the length of that prefix, cut off for the JSON
    // result.
    error = why.starts_with("tavterm: ") ? why.substr(9) : why;
    return held ? kScriptPortHeld : closed ? kScriptLineLost : kScriptPortFailed;
  }
  // --reset right after the opening, before the settle: the board boots meanwhile.
  if (!options.reset.empty() && options.command != "reset")
    if (const int status = ResetBoard(); status != kScriptDone) return status;
  // What the board sends around the opening (a board reset by DTR prints while it boots) is
  // board output, never part of a reply.
  if (options.settle <= 0) return kScriptDone;
  // Settling works on a copy, so its longer quiet gap does not carry over to the command's own
  // exchanges. The limit grows with the gap; otherwise a long --settle could run out before the
  // gap was reached.
  board::Link settling = link;
  settling.quietGap = options.settle;
  settling.quietLimit = options.settle + board::kQuietLimitSeconds;
  board::Failure why;
  if (!board::WaitForQuietLine(settling, &why)) {
    if (why.fault == board::Fault::kStopped)
      return ReportSignal(signals.Signalled(), "nothing sent");
    if (why.fault == board::Fault::kLineLost)
      return Report(kScriptLineLost,
                    "the line was lost as the port opened" + LostWords() + "; nothing sent");
    return Report(kScriptStillSending,
                  "the board is still sending since the port opened; "
                  "nothing sent");
  }
  if (LostSinceOpen())
    return Report(kScriptLineLost,
                  "the line was lost as the port opened" + LostWords() + "; nothing sent");
  return kScriptDone;
}

// Both kinds of failure give the same status. Only the text tells a line that has no such control
// from one where the reset was tried and failed.
int ScriptContext::ResetBoard() {
  std::string why;
  const ControlResult r = board::ResetLine(port, clock, options.reset, why);
  if (r == ControlResult::kDone) return kScriptDone;
  if (r == ControlResult::kNoControl)
    return Report(kScriptNoLineControl, "cannot reset the board from this line: " + why);
  return Report(kScriptNoLineControl,
                "the reset (" + board::ResetStepsText(options.reset) + ") failed: " + why);
}

// Returns the status it was given, so a caller can report and return in one statement.
int ScriptContext::Report(int status, const std::string& text) {
  // The first error stays, so the JSON result names the original cause even if a later report
  // follows; stderr gets each of them.
  if (error.empty()) error = text;
  if (stderrMidLine) std::fputc('\n', stderr);
  stderrMidLine = false;
  // A usage error of a run's step names its command already.
  if (text.starts_with(options.command + ": ")) {
    std::fprintf(stderr, "tavterm: %s\n", text.c_str());
  } else {
    std::fprintf(stderr, "tavterm: %s: %s\n", options.command.c_str(), text.c_str());
  }
  if (status == kScriptUsage)
    std::fprintf(stderr, "Try 'tavterm %s --help'.\n", options.command.c_str());
  return status;
}

// Begins with a blank so that it can be appended to a sentence as it is, and is empty when there
// is nothing to add.
std::string ScriptContext::LostWords() const {
  if (!IsNetworkName(options.device)) return {};
  const std::string words = ServerWordsOf(heard);
  return words.empty() ? std::string() : " (the server said \"" + words + "\")";
}

// The signal's number is added to the status, so a caller can tell from the exit status which
// signal ended the command.
int ScriptContext::ReportSignal(int sig, const std::string& kept) {
  return Report(kScriptSignalled + sig,
                SignalName(sig) + " ended the " + options.command + "; " + kept);
}

int ScriptContext::ReportFailure(const board::Failure& why, const std::string& kept) {
  const std::string& command = why.command;
  const std::string got = std::to_string(why.got) + (why.got == 1 ? " byte" : " bytes");
  switch (why.fault) {
    case board::Fault::kStillSending:
      return Report(kScriptStillSending, "the board is still sending: " + command + " not sent");
    // A loss before the command went out is told apart, because then the board has seen nothing of
    // it.
    case board::Fault::kLineLost:
      if (why.what == board::kLostBeforeCommand)
        return Report(kScriptLineLost, "the line was lost: " + command + " not sent" + LostWords());
      return Report(kScriptLineLost, "the line was lost after " + command + LostWords());
    // An asked of 0 marks a text reply, whose length is not known beforehand; it ends with a line
    // end, so the message speaks of that and not of a byte count.
    case board::Fault::kShortAnswer:
      if (why.asked == 0)
        return Report(kScriptNoAnswer, why.what + ": the text in answer to " + command +
                                           " ended early, after " + got + " without its line end");
      return Report(kScriptNoAnswer, why.what + ": " + got + " came in answer to " + command +
                                         ", " + std::to_string(why.asked) + " asked");
    case board::Fault::kLongAnswer:
      return Report(kScriptNoAnswer, why.what + ": " + got + " came in answer to " + command +
                                         ", only " + std::to_string(why.asked) + " asked; " + kept);
    case board::Fault::kEarlyAnswer:
      return Report(kScriptNoAnswer, got + " came after the line was quiet, before " + command +
                                         " went out: no reply can be told from them; " + command +
                                         " not sent");
    case board::Fault::kNoAnswer:
      return Report(kScriptNoAnswer, why.what + ": the board did not answer " + command);
    case board::Fault::kTableUnread:
      return Report(kScriptNoAnswer, why.what + ": the procedure table was not read whole; " +
                                         command + " not sent");
    // This fault comes from link.stop, which is true only once a signal has been read, so
    // Signalled gives that signal here.
    case board::Fault::kStopped:
      return ReportSignal(signals.Signalled(), kept);
    case board::Fault::kNone:
      break;
  }
  return kScriptDone;
}

// Returns on line activity, on a signal or after ms, without saying which, so callers look again
// themselves. The signal's byte is left in the pipe for Signalled. A poll that was interrupted
// counts as an ordinary return.
void ScriptContext::WaitForLine(int ms) {
  pollfd fds[2] = {{port.WakeFd(), POLLIN, 0}, {signals.EventFd(), POLLIN, 0}};
  if (::poll(fds, 2, ms) > 0 && (fds[0].revents & POLLIN)) port.ServeLineNote();
}

// JSON progress is written even with --quiet and when stderr is not a terminal; the text line
// needs a terminal and no --quiet.
ScriptProgress::ScriptProgress(ScriptContext& c, std::string label, std::string name, int64_t total)
    : shown_(c.options.progressJson || (!c.options.quiet && ::isatty(STDERR_FILENO))),
      json_(c.options.progressJson),
      midLine_(c.stderrMidLine),
      clock_(c.clock),
      label_(std::move(label)),
      name_(std::move(name)),
      total_(total),
      start_(c.clock.Now()) {
  if (shown_) Draw(0);
}

// Draws at most four times a second, however often the transfer calls. A count skipped here is
// made good by the next draw or by Finish.
void ScriptProgress::Update(int64_t done) {
  if (!shown_ || clock_.Now() - last_ < 0.25) return;
  Draw(done);
}

void ScriptProgress::Finish(int64_t done) {
  if (!shown_) return;
  Draw(done);
  if (!json_) std::fputc('\n', stderr);
  midLine_ = drawn_ = false;
}

void ScriptProgress::Draw(int64_t done) {
  const double now = clock_.Now();
  last_ = now;
  const double seconds = now - start_;
  if (json_) {
    // One object a line, for a program to follow, each at column 0.
    if (midLine_) std::fputc('\n', stderr);
    midLine_ = false;
    std::fprintf(stderr,
                 "{\"progress\": %s, \"file\": %s, \"done\": %lld, \"total\": %lld, "
                 "\"seconds\": %.3f}\n",
                 JsonText(label_).c_str(), JsonText(name_).c_str(), static_cast<long long>(done),
                 static_cast<long long>(total_), seconds);
    std::fflush(stderr);
    return;
  }
  std::string text = ProgressText(label_, name_, done, total_, seconds);
  // The estimate assumes the average speed so far: 1024 of 4096 bytes in 2 s leaves 3072 * 2 /
  // 1024 = 6 s. The conditions keep out a division by zero and an estimate for a finished
  // transfer.
  if (done > 0 && done < total_ && seconds > 0) {
    const double left = static_cast<double>(total_ - done) * seconds / static_cast<double>(done);
    text += "  " + std::to_string(std::lround(left)) + " s left";
  }
  const size_t shown = text.size();
  // Blanks cover what is left of a longer line before: after 40 characters, a text of 36 gets 4.
  // width_ keeps the length without them, so the padding does not build up.
  if (text.size() < width_) text += std::string(width_ - text.size(), ' ');
  width_ = shown;
  // A redraw goes back to the start of its own line; the first draw begins a new line if other
  // output was left unfinished.
  std::fprintf(stderr, "%s%s", drawn_ ? "\r" : midLine_ ? "\n" : "", text.c_str());
  std::fflush(stderr);
  midLine_ = drawn_ = true;
}

// Nine digits at most fit a 32-bit long, so strtol cannot overflow. The digit test also shuts out
// the signs and leading blanks that strtol would accept. value is left alone on failure.
bool DecimalOperand(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  value = v;
  return true;
}

// A write may take only part of the bytes, so the rest is offered again. A return of 0 counts as
// failure, as retrying it could loop forever.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string SignalName(int sig) {
  const char* name = strsignal(sig);
  return name ? name : "signal " + std::to_string(sig);
}

}  // namespace tav
