// A scripted raw TCP server on 127.0.0.1 and a free port for the network line's end-to-end tests:
// each connection is served by the test's own function on its own thread (the connection's
// number and socket given), and everything a client sent is recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tav::e2e {

// A socket listening on 127.0.0.1 and a free port (set in `port`) with room for `backlog`
// connections not accepted yet; `receiveBuffer`, when not 0, the receive buffer its connections
// get.
inline int ListenOnLoopback(int backlog, int& port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, backlog);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A server whose backlog is full and that accepts nothing: a connect to it hangs, its SYNs
// unanswered.
class FullBacklog {
 public:
  FullBacklog() : listenFd_(ListenOnLoopback(0, port_)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    fillerFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(fillerFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);  // the one the backlog holds
  }
  ~FullBacklog() {
    ::close(fillerFd_);
    ::close(listenFd_);
  }
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;
  std::string Device() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  int listenFd_ = -1, fillerFd_ = -1;
};

class RawServer {
 public:
  // Serves connection `n` (from 1) on `fd`; the server closes it when the function returns.
  using Serve = std::function<void(RawServer& server, int n, int fd)>;

  explicit RawServer(Serve serve)
      : serve_(std::move(serve)), listenFd_(ListenOnLoopback(8, port_)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listenFd_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Device() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  int Connections() const { return accepted_.load(); }
  bool Stopping() const { return stop_.load(); }
  // Everything the clients sent, over every connection.
  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  // For the serving functions: reads what comes within `ms` (recorded), "" when it closed.
  std::string Read(int fd, int ms) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p = {fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50))) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Reads until `text` came (true) or `ms` passed.
  bool ReadUntil(int fd, const std::string& text, int ms) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until &&
           !stop_) {
      got += Read(fd, 20);
    }
    return got.find(text) != std::string::npos;
  }
  // A client gone meanwhile is no signal for the test.
  static void Write(int fd, const std::string& bytes) {
    [[maybe_unused]] ssize_t w = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Holds the connection open, reading nothing, until the server stops.
  void Hold() {
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  void Run() {
    while (!stop_) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int n = ++accepted_;
      connections_.emplace_back([this, n, fd] {
        serve_(*this, n, fd);
        ::close(fd);
      });
    }
  }

  Serve serve_;
  int port_ = 0;
  int listenFd_ = -1;
  std::thread thread_;
  std::vector<std::thread> connections_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::string received_;
};

}  // namespace tav::e2e
