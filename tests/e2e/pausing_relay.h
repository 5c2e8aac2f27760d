// A TCP relay on 127.0.0.1 and a free port between tavterm and a server, for a network that goes
// dead: told to pause, it stops reading from tavterm. Its socket's receive buffer is small (set
// on the listening socket before listen, so the accepted one has it), so the window closes soon
// and tavterm's bytes stay unacknowledged in tavterm's own socket, as over a dead network; the
// kernel of a server on the same host would otherwise acknowledge them into its large buffer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "e2e/raw_server.h"

namespace tav::e2e {

class PausingRelay {
 public:
  explicit PausingRelay(int serverPort)
      : serverPort_(serverPort), listenFd_(ListenOnLoopback(1, port_, 4096)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~PausingRelay() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
  }
  PausingRelay(const PausingRelay&) = delete;
  PausingRelay& operator=(const PausingRelay&) = delete;

  int Port() const { return port_; }
  void Pause() { paused_ = true; }
  void Resume() { paused_ = false; }
  // The bytes read from tavterm, and those its kernel took that it has not read yet: together,
  // what tavterm's side had acknowledged.
  size_t Read() const { return fromClient_.load(); }
  size_t Unread() const {
    int n = 0;
    const int fd = clientFd_.load();
    if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return 0;
    return static_cast<size_t>(n);
  }
  // tavterm's connection ended (closed or reset).
  bool Ended() const { return ended_.load(); }

 private:
  void Run() {
    int client = -1;
    while (!stop_ && client < 0) {
      pollfd p{listenFd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(serverPort_));
    ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
    clientFd_ = client;
    char buf[4096];
    while (!stop_) {
      pollfd p[2] = {{client, static_cast<short>(paused_ ? 0 : POLLIN), 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !paused_) {
        const ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) break;
        fromClient_ += static_cast<size_t>(n);
        [[maybe_unused]] ssize_t w = ::send(server, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
      if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(server, buf, sizeof buf);
        if (n <= 0) break;
        [[maybe_unused]] ssize_t w = ::send(client, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
    }
    ended_ = true;
    clientFd_ = -1;
    ::close(server);
    ::close(client);
  }

  int serverPort_ = 0, port_ = 0;
  int listenFd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false}, paused_{false}, ended_{false};
  std::atomic<int> clientFd_{-1};
  std::atomic<size_t> fromClient_{0};
};

}  // namespace tav::e2e
