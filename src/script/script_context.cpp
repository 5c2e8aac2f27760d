// The commands' shared machinery: signals, failure lines, progress, waits for the line.
#include "script/script_context.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "board/exchange.h"
#include "disk/transfer_progress.h"

namespace tav {
namespace {

int g_signalWrite = -1;

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (g_signalWrite >= 0) (void)!::write(g_signalWrite, &b, 1);
  errno = saved;
}

int g_signalled = 0;

}  // namespace

ScriptSignals::ScriptSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    readFd_ = fds[0];
    g_signalWrite = fds[1];
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a closed stdout is a failed write, told as such
}

ScriptSignals::~ScriptSignals() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  if (g_signalWrite >= 0) ::close(g_signalWrite);
  g_signalWrite = -1;
  if (readFd_ >= 0) ::close(readFd_);
}

void ScriptSignals::HandleEvents() {
  unsigned char b[16];
  ssize_t n;
  while ((n = ::read(readFd_, b, sizeof b)) > 0)
    if (g_signalled == 0) g_signalled = b[0];
}

int ScriptSignals::Signalled() {
  if (readFd_ >= 0) HandleEvents();
  return g_signalled;
}

int ScriptContext::Report(int status, const std::string& text) const {
  std::fprintf(stderr, "tavterm: %s: %s\n", options.command.c_str(), text.c_str());
  if (status == kScriptUsage)
    std::fprintf(stderr, "Try 'tavterm %s --help'.\n", options.command.c_str());
  return status;
}

int ScriptContext::ReportFailure(const board::Failure& why, const std::string& command) const {
  const bool lost = why.fault == board::Fault::kLineLost || port.LineLosses() != losses;
  if (lost && why.what == board::kLostBeforeCommand)
    return Report(kScriptLineLost, "the line was lost: " + command + " not sent");
  if (lost && why.fault != board::Fault::kStillSending)
    return Report(kScriptLineLost, "the line was lost after " + command + " (" +
                                       std::to_string(why.got) + " bytes of the answer came)");
  switch (why.fault) {
    case board::Fault::kStillSending:
      return Report(kScriptStillSending, "the board is still sending: " + command + " not sent");
    case board::Fault::kLineLost:
      return Report(kScriptLineLost, "the line was lost after " + command);
    case board::Fault::kShortAnswer:
      return Report(kScriptNoAnswer, why.what + ": " + std::to_string(why.got) +
                                         " bytes came in answer to " + command);
    case board::Fault::kNoAnswer:
      return Report(kScriptNoAnswer, why.what + ": the board did not answer " + command);
    case board::Fault::kNone:
      break;
  }
  return kScriptDone;
}

void ScriptContext::WaitForLine(int ms) {
  pollfd fds[2] = {{port.WakeFd(), POLLIN, 0}, {signals.EventFd(), POLLIN, 0}};
  if (::poll(fds, 2, ms) > 0 && (fds[0].revents & POLLIN)) port.ServeLineNote();
}

ScriptProgress::ScriptProgress(const ScriptContext& c, std::string label, std::string name,
                               int64_t total)
    : shown_(!c.options.quiet && ::isatty(STDERR_FILENO)),
      clock_(c.clock),
      label_(std::move(label)),
      name_(std::move(name)),
      total_(total),
      start_(c.clock.Now()) {
  if (shown_) Draw(0);
}

void ScriptProgress::Update(int64_t done) {
  if (!shown_ || clock_.Now() - last_ < 0.25) return;
  Draw(done);
}

void ScriptProgress::Finish(int64_t done) {
  if (!shown_) return;
  Draw(done);
  std::fputc('\n', stderr);
}

void ScriptProgress::Draw(int64_t done) {
  const double now = clock_.Now();
  last_ = now;
  const double seconds = now - start_;
  std::string text = ProgressText(label_, name_, done, total_, seconds);
  if (done > 0 && done < total_ && seconds > 0) {
    const double left = static_cast<double>(total_ - done) * seconds / static_cast<double>(done);
    text += "  " + std::to_string(static_cast<long>(left + 0.5)) + " s left";
  }
  const size_t shown = text.size();
  if (text.size() < width_) text += std::string(width_ - text.size(), ' ');
  width_ = shown;
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
}

bool DecimalOperand(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  value = v;
  return true;
}

}  // namespace tav
