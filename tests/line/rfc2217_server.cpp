// The scripted RFC 2217 server: one connection at a time, telnet parsed by hand, since what the
// client puts on the wire is what is checked.
#include "line/rfc2217_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tav::test {
namespace {

// Kept as unsigned char: where plain char is signed, a received 0xFF is -1 and never equals 255,
// so bytes are cast to unsigned before they are compared with these.
constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254,
                        kComPort = 44;

// Builds one com-port sub-negotiation. A 0xFF in the value is doubled, or the receiver would take
// it for the start of the closing IAC SE.
std::string Sub(unsigned char code, const std::string& value) {
  std::string s = {char(IAC), char(SB), char(kComPort), char(code)};
  for (char c : value) {
    s += c;
    if (static_cast<unsigned char>(c) == IAC) s += c;
  }
  return s + std::string{char(IAC), char(SE)};
}

}  // namespace

// Binds to port 0, so the kernel picks a free port that getsockname then reports. The thread
// starts last because Run polls both descriptors from its first step.
Rfc2217Server::Rfc2217Server() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listenFd_, 4);
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set before the wake is written, so the woken thread finds it. The descriptors are
// closed only after the join, since the thread polls them until it returns.
Rfc2217Server::~Rfc2217Server() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
}

void Rfc2217Server::SetScript(const Script& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = script;
}

// Takes bytes already in telnet form and leaves the socket write to the server thread, so they
// cannot land in the middle of a reply from Handle.
void Rfc2217Server::Queue(const std::string& raw) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ += raw;
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
}

void Rfc2217Server::SendData(const std::string& bytes) {
  std::string raw;
  for (char c : bytes) {
    raw += c;
    if (static_cast<unsigned char>(c) == IAC) raw += c;
  }
  Queue(raw);
}

// Code 106 is a server's line-state notice. Sub doubles the byte if the state is 0xFF.
void Rfc2217Server::SendLineState(uint8_t state) {
  Queue(Sub(106, std::string(1, char(state))));
}

void Rfc2217Server::EndConnection(bool reset) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endNow_ = reset ? 2 : 1;
  }
  // Nothing to send: the empty string is queued only for the wake, after endNow_ is set.
  Queue("");
}

// Returns a copy, since the server thread may append while the caller looks. The list runs on over
// all connections; Serve does not clear it.
std::vector<Rfc2217Server::Command> Rfc2217Server::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::string Rfc2217Server::Data() {
  std::lock_guard<std::mutex> lock(mutex_);
  return data_;
}

int Rfc2217Server::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

// The server thread's loop. Serve runs a connection to its end before the next accept, so further
// clients wait in the listen backlog.
void Rfc2217Server::Run() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    ::poll(fds, 2, -1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    if (fds[1].revents) {
      uint64_t v;
      [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
      std::lock_guard<std::mutex> lock(mutex_);
      out_.clear();  // nobody to send it to
    }
    if (fds[0].revents) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Serve(fd);
    }
  }
}

void Rfc2217Server::Serve(int fd) {
  Script script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
    // The copy fixes the greeting, turn-away, flood and reset for this connection. Handle reads
    // the answer switches from script_ itself, so a later SetScript changes those in
    // mid-connection.
    script = script_;
    out_.clear();
  }
  if (script.resetAtAccept) {
    // Linger on with a time of zero makes close send a TCP reset instead of an orderly end.
    const linger now = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
    return;
  }
  if (!script.turnAway.empty()) {
    // As ser2net turns a second user away: the option talk answered, the reason, the end.
    pollfd p = {fd, POLLIN, 0};
    char buf[4096];
    if (::poll(&p, 1, 2000) == 1) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      std::string in(buf, n > 0 ? static_cast<size_t>(n) : 0);
      // While this is set Handle still answers the option talk and records commands, but leaves
      // every com-port command unanswered.
      turningAway_ = true;
      Handle(fd, in);
      turningAway_ = false;
    }
    [[maybe_unused]] ssize_t w = ::write(fd, script.turnAway.data(), script.turnAway.size());
    ::close(fd);
    return;
  }
  if (script.optionFlood > 0) {
    // Requests for options no client takes (WILL and DO, turn about), all at once.
    std::string flood;
    for (int i = 0; i < script.optionFlood; ++i) {
      // Option numbers run from 100 to 199 and then repeat: i = 0 gives WILL 100, i = 1 gives DO
      // 101, i = 100 gives WILL 100 again.
      flood += {char(IAC), char(i % 2 == 0 ? WILL : DO), char(100 + i % 100)};
    }
    [[maybe_unused]] ssize_t w = ::write(fd, flood.data(), flood.size());
  }
  greeting_ = script.greeting;
  beforeAnswers_ = script.beforeAnswers;
  acceptedAt_ = std::chrono::steady_clock::now();
  // Lives as long as the connection: a telnet sequence cut by the end of one read stays here until
  // the next read completes it.
  std::string in;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    ::poll(fds, 2, -1);
    std::string out;
    bool drop = false;
    int end = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) break;
      out.swap(out_);
      std::swap(end, endNow_);
    }
    if (end == 2) {
      const linger now = {1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    if (end != 0) break;
    if (fds[1].revents) {
      uint64_t v;
      [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
    }
    if (!out.empty()) [[maybe_unused]]
      ssize_t w = ::write(fd, out.data(), out.size());
    if (fds[0].revents) {
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      const bool settled = Handle(fd, in);
      // Locked only after Handle has returned, because Handle takes the same non-recursive mutex
      // itself.
      std::lock_guard<std::mutex> lock(mutex_);
      drop = script_.dropAfterSettings && settled;
    }
    if (drop) break;
  }
  ::close(fd);
}

// Takes whole telnet sequences from the front of `in`: data, option talk, sub-negotiations.
bool Rfc2217Server::Handle(int fd, std::string& in) {
  bool flowSet = false;  // the last of the settings a client asks for
  bool settingAnswered = false;
  std::string reply;
  // Everything before i has been dealt with. A break on an incomplete sequence leaves i at its
  // IAC, so the erase below keeps that tail for the next call.
  size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b != IAC) {
      std::lock_guard<std::mutex> lock(mutex_);
      data_ += in[i++];
      continue;
    }
    if (i + 1 >= in.size()) break;
    const auto op = static_cast<unsigned char>(in[i + 1]);
    if (op == IAC) {
      std::lock_guard<std::mutex> lock(mutex_);
      data_ += in[i];
      i += 2;
    } else if (op == WILL || op == WONT || op == DO || op == DONT) {
      if (i + 2 >= in.size()) break;
      const auto opt = static_cast<unsigned char>(in[i + 2]);
      bool ours = opt == kComPort || opt == 0 || opt == 3;  // com port, binary, no go-ahead
      bool answer = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (opt == kComPort && script_.refuseComPort) ours = false;
        answer = script_.answerTelnet;
      }
      // Only WILL and DO get an answer; WONT and DONT are consumed silently, so two sides cannot
      // go on answering each other.
      if (op == WILL && answer) reply += {char(IAC), char(ours ? DO : DONT), char(opt)};
      if (op == DO && answer) reply += {char(IAC), char(ours ? WILL : WONT), char(opt)};
      // The greeting goes out behind the first option command, even when that command itself is
      // left unanswered, and is then cleared so that it is sent once.
      reply += greeting_;
      greeting_.clear();
      i += 3;
    } else if (op == SB) {
      size_t end = i + 2;
      std::string body;
      bool whole = false;
      while (end + 1 < in.size()) {
        const auto c = static_cast<unsigned char>(in[end]);
        if (c == IAC && static_cast<unsigned char>(in[end + 1]) == SE) {
          whole = true;
          break;
        }
        body += in[end];
        // A doubled IAC counts as one value byte and both are stepped over; otherwise FF FF F0
        // would look like the end of the sub-negotiation.
        end += c == IAC ? 2 : 1;
      }
      if (!whole) break;
      // Moved on before the checks, so that the continue below skips a foreign or too short
      // sub-negotiation instead of meeting it again.
      i = end + 2;
      if (body.size() < 2 || static_cast<unsigned char>(body[0]) != kComPort) continue;
      const int code = static_cast<unsigned char>(body[1]);
      const std::string value = body.substr(2);
      uint32_t v = 0;
      // Most significant byte first: 00 00 25 80 becomes 0x2580, which is 9600.
      for (char c : value) v = (v << 8) | static_cast<unsigned char>(c);
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back({code, v});
      flowSet = flowSet || (code == 5 && v == 1);
      // A baud rate of 0 asks for the current rate. A zero with any other code counts as a
      // setting.
      const bool question = code == 1 && v == 0;
      if (!turningAway_ && (question ? script_.answerQuestions : script_.answerSettings)) {
        // A question is always told 9600 (00 00 25 80); a setting gets its own value back unless
        // baudAnswer replaces the rate.
        std::string answer = question ? std::string{0, 0, char(0x25), char(0x80)} : value;
        if (!question && code == 1 && script_.baudAnswer != 0) {
          const uint32_t b = script_.baudAnswer;
          answer = {char(b >> 24), char(b >> 16), char(b >> 8), char(b)};
        }
        if (!question) {
          reply += beforeAnswers_;
          beforeAnswers_.clear();
          settingAnswered = true;
        }
        reply += Sub(static_cast<unsigned char>(code + 100), answer);
      }
    } else {
      i += 2;
    }
  }
  // Drops only the whole sequences handled above.
  in.erase(0, i);
  int delayMs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delayMs = script_.answerAfterMs;
  }
  if (settingAnswered && delayMs > 0) {
    // Counted from the accept, not from now: with 300 ms asked and settings read at 120 ms, it
    // waits 180 ms more, and not at all once the time has passed. The mutex is free meanwhile, so
    // the test's calls do not block.
    std::this_thread::sleep_until(acceptedAt_ + std::chrono::milliseconds(delayMs));
  }
  if (!reply.empty()) [[maybe_unused]]
    ssize_t w = ::write(fd, reply.data(), reply.size());
  return flowSet;
}

}  // namespace tav::test
