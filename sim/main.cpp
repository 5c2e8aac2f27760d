// tavsim: the board simulator's entry and its one loop: read commands from the line, send the
// monitor's output paced like a 9600-baud line, follow the other program opening and closing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "board_memory.h"
#include "line.h"
#include "monitor.h"
#include "options.h"

namespace tavsim {
namespace {

using Clock = std::chrono::steady_clock;
// 10 bits per byte (start, 8 data, stop) at 9600 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 9600);
// How often a closed slave side is looked at again.
constexpr int kPeerCheckMs = 20;

// Runs the simulated board in one thread around a ppoll loop. Bytes read from the line go through
// the monitor, whose output pieces wait in a queue until their time comes and the line has room.
// The loop also follows the peer: a new connection resets the monitor and arms the greeting, a
// hang-up drops whatever is still queued. Stop signals reach the loop as a byte in stopPipe, so
// main makes the pipe before it installs the handlers.
int stopPipe[2] = {-1, -1};

// Only calls write, which is allowed in a signal handler. The byte is never read back, so a signal
// that comes just before ppoll still ends the wait.
void OnStopSignal(int) {
  char c = 0;
  [[maybe_unused]] ssize_t w = ::write(stopPipe[1], &c, 1);
}

// Pieces leave strictly in queue order: an echo that is due now still waits behind a delayed reply
// ahead of it.
struct Pending {
  std::string bytes;
  size_t sent = 0;
  Clock::time_point notBefore;
};

class Simulator {
 public:
  Simulator(const Options& o, Line& line, int record)
      : o_(o), line_(line), record_(record), monitor_(memory_), random_(o.seed) {
    for (const auto& [command, length] : o.replies) monitor_.Script(command, length);
  }
  int Run();

 private:
  void Connected(Clock::time_point now);
  void Disconnected();
  void Receive(Clock::time_point now);
  bool Send(Clock::time_point now);
  void Queue(std::string bytes, Clock::time_point notBefore);
  std::string RandomBytes();

  const Options& o_;
  Line& line_;
  int record_;  // --record's file, or -1
  BoardMemory memory_;
  Monitor monitor_;
  std::mt19937 random_;
  std::deque<Pending> queue_;
  Clock::time_point lineFree_{};
  bool connected_ = false;
  bool greetingDue_ = false;
  Clock::time_point greetingAt_{};
  bool resetSeen_ = false;  // --banner-on-reset: the line was reset since the last greeting
  int marks_ = 0;           // of a BREAK's 0xFF 0x00 0x00 seen so far (a device's PARMRK)
};

void Simulator::Queue(std::string bytes, Clock::time_point notBefore) {
  // An empty piece would make write return 0, which Send takes for a blocked line, and it would
  // stay at the front for good.
  if (!bytes.empty()) queue_.push_back({std::move(bytes), 0, notBefore});
}

std::string Simulator::RandomBytes() {
  std::string bytes;
  // With randomBytes at 300, the 256 shuffled values come first and 44 random ones follow; with
  // 100, all are random and values may repeat.
  if (o_.randomBytes >= 256) {
    // Every byte value once, in random order, then random bytes for the rest.
    std::vector<int> values(256);
    std::iota(values.begin(), values.end(), 0);
    std::shuffle(values.begin(), values.end(), random_);
    for (int v : values) bytes.push_back(static_cast<char>(v));
  }
  std::uniform_int_distribution<int> byte(0, 255);
  while (static_cast<long>(bytes.size()) < o_.randomBytes)
    bytes.push_back(static_cast<char>(byte(random_)));
  return bytes;
}

void Simulator::Connected(Clock::time_point now) {
  connected_ = true;
  monitor_.Reset();
  greetingDue_ = (!o_.banner.empty() || o_.randomBytes > 0) && (!o_.bannerOnReset || resetSeen_);
  resetSeen_ = false;
  greetingAt_ = now + std::chrono::milliseconds(o_.bannerDelayMs);
}

void Simulator::Disconnected() {
  if (o_.bannerOnReset && line_.ClosedWithHangUp()) resetSeen_ = true;
  connected_ = false;
  greetingDue_ = false;
  monitor_.Reset();
  queue_.clear();
  line_.FlushPeerInput();
}

void Simulator::Receive(Clock::time_point now) {
  char buf[4096];
  ssize_t n = ::read(line_.Fd(), buf, sizeof buf);
  if (n <= 0) return;
  for (ssize_t done = 0; record_ >= 0 && done < n;) {
    const ssize_t w = ::write(record_, buf + done, static_cast<size_t>(n - done));
    if (w <= 0) break;
    done += w;
  }
  std::vector<Output> out;
  for (ssize_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(buf[i]);
    if (o_.bannerOnReset && !line_.IsPty()) {
      // PARMRK: 0xFF 0x00 0x00 is a BREAK (the board boots), 0xFF 0xFF a 0xFF byte, 0xFF 0x00 X
      // a byte X with a framing or parity error (dropped).
      if (marks_ == 0 && b == 0xFF) {
        marks_ = 1;
        continue;
      }
      if (marks_ == 1 && b == 0x00) {
        marks_ = 2;
        continue;
      }
      if (marks_ == 2) {
        marks_ = 0;
        if (b == 0x00) {
          monitor_.Reset();
          queue_.clear();
          greetingDue_ = !o_.banner.empty() || o_.randomBytes > 0;
          greetingAt_ = now + std::chrono::milliseconds(o_.bannerDelayMs);
        }
        continue;
      }
      marks_ = 0;
    }
    monitor_.Feed(b, out);
  }
  if (o_.silent) return;
  for (Output& piece : out) {
    if (!piece.reply) {
      if (o_.echo) Queue(std::move(piece.bytes), now);
      continue;
    }
    if (o_.shortReply >= 0 && piece.bytes.size() > static_cast<size_t>(o_.shortReply)) {
      piece.bytes.resize(static_cast<size_t>(o_.shortReply));
    }
    Queue(std::move(piece.bytes), now + std::chrono::milliseconds(o_.delayMs));
  }
}

// Sends what is due of the first piece; false when the line would block.
bool Simulator::Send(Clock::time_point now) {
  Pending& p = queue_.front();
  size_t allowed = p.bytes.size() - p.sent;
  if (o_.pacing) {
    // The next byte starts when the line is free; a line that was idle is free now.
    if (lineFree_ + kByteTime < now) lineFree_ = now;
    if (lineFree_ > now) return true;
    // After the reset above, lineFree_ is at most one byte time (about 1.04 ms) behind now, so the
    // quotient is 0, or 1 when it is exactly that far: one byte goes out per call, two at the
    // most.
    allowed = std::min<size_t>(allowed, 1 + static_cast<size_t>((now - lineFree_) / kByteTime));
  }
  ssize_t n = ::write(line_.Fd(), p.bytes.data() + p.sent, allowed);
  if (n <= 0) return false;
  p.sent += static_cast<size_t>(n);
  // Advances from the planned time, not from now, so a wake-up 0.2 ms late does not push back the
  // bytes after it.
  lineFree_ += kByteTime * n;
  if (p.sent == p.bytes.size()) queue_.pop_front();
  return true;
}

int Simulator::Run() {
  bool blocked = false;
  for (;;) {
    Clock::time_point now = Clock::now();
    if (!connected_ && line_.PeerOpen()) Connected(now);
    if (connected_ && greetingDue_ && now >= greetingAt_) {
      greetingDue_ = false;
      Queue(o_.banner, now);
      if (o_.randomBytes > 0) Queue(RandomBytes(), now);
    }
    // When the next byte may go out: the first piece's time, and the line's pace.
    Clock::time_point sendAt = Clock::time_point::max();
    if (connected_ && !queue_.empty()) {
      sendAt = queue_.front().notBefore;
      if (o_.pacing) sendAt = std::max(sendAt, lineFree_);
    }
    Clock::time_point wakeAt = sendAt;
    if (greetingDue_) wakeAt = std::min(wakeAt, greetingAt_);
    // While the slave is closed only this timer wakes the loop to call PeerOpen again.
    if (!connected_) wakeAt = now + std::chrono::milliseconds(kPeerCheckMs);

    pollfd fds[2] = {{stopPipe[0], POLLIN, 0}, {line_.Fd(), POLLIN, 0}};
    // POLLOUT is asked for only when something is due or blocked; an idle line is nearly always
    // writable and would make ppoll return at once, over and over.
    if (sendAt <= now || blocked) fds[1].events |= POLLOUT;
    timespec wait{};
    timespec* timeout = nullptr;
    // A blocked line has no timeout: room on the line, input or a stop signal ends the wait.
    if (wakeAt != Clock::time_point::max() && !blocked) {
      auto ns = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt - now).count());
      wait.tv_sec = ns / 1'000'000'000;
      wait.tv_nsec = ns % 1'000'000'000;
      timeout = &wait;
    }
    // A master whose slave is closed keeps reporting POLLHUP, so the line is left out until a
    // program connects.
    int ready = ::ppoll(fds, connected_ ? 2 : 1, timeout, nullptr);
    if (ready < 0 && errno != EINTR) return 1;
    if (fds[0].revents != 0) return 0;
    if (!connected_) continue;
    now = Clock::now();
    if (fds[1].revents & POLLIN) Receive(now);
    // A hang-up waits while there is still input, so the last bytes a program sent are read first.
    if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN)) {
      if (!line_.IsPty()) {
        std::fprintf(stderr, "tavsim: %s: the line failed\n", line_.Name().c_str());
        return 1;
      }
      Disconnected();
      blocked = false;
      continue;
    }
    blocked = false;
    while (!queue_.empty() && queue_.front().notBefore <= now) {
      size_t before = queue_.size();
      size_t sentBefore = queue_.front().sent;
      if (!Send(now)) {
        blocked = true;
        break;
      }
      // A finished piece changes the queue size, so front() is not called on a queue that Send has
      // just emptied.
      if (queue_.size() == before && queue_.front().sent == sentBefore) break;  // paced: wait
      if (o_.pacing) break;
    }
  }
}

}  // namespace
}  // namespace tavsim

int main(int argc, char** argv) {
  using namespace tavsim;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tavsim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // Made before the line, so that it exists once the link does.
  int record = -1;
  if (!options.record.empty()) {
    record = ::open(options.record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (record < 0) {
      std::fprintf(stderr, "tavsim: cannot write %s\n", options.record.c_str());
      return 1;
    }
  }
  Line line;
  bool opened = options.device.empty()
                    ? line.OpenPty(options.link, error)
                    : line.OpenDevice(options.device, error, options.bannerOnReset);
  if (!opened) {
    std::fprintf(stderr, "tavsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", line.Name().c_str());
  std::fflush(stdout);
  Simulator simulator(options, line, record);
  int status = simulator.Run();
  line.RemoveLink();
  return status;
}
