// A real ser2net in front of a tavsim: on 127.0.0.1 and a free port, its YAML config in the
// simulator's directory (the test's own), run in the foreground and stopped by its pid.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tav::e2e {

class Ser2net {
 public:
  enum class Accepter { kRfc2217, kRaw };

  Ser2net(const std::string& dir, const std::string& device, Accepter accepter)
      : dir_(dir), accepter_(accepter), port_(FreePort()) {
    std::ofstream yaml(dir_ + "/ser2net.yaml");
    yaml << "connection: &board\n"
         << "  accepter: " << (accepter_ == Accepter::kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
         << "127.0.0.1," << port_ << "\n"
         << "  connector: serialdev," << device << ",9600n81,local\n";
    yaml.close();
    Start();
  }
  ~Ser2net() { Stop(); }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  int Port() const { return port_; }
  std::string Device() const {
    return std::string(accepter_ == Accepter::kRfc2217 ? "rfc2217://" : "tcp://") +
           "127.0.0.1:" + std::to_string(port_);
  }

  // Runs it and returns once it listens (false if it does not within the time).
  bool Start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int log = ::open((dir_ + "/ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      const std::string config = dir_ + "/ser2net.yaml", pidFile = dir_ + "/ser2net.pid";
      ::execlp("ser2net", "ser2net", "-n", "-u", "-P", pidFile.c_str(), "-c", config.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Listening()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }
  // Whether a socket listens on 127.0.0.1 at the port, as the kernel's table says; a probing
  // connection would open the board's line.
  bool Listening() const {
    std::ifstream tcp("/proc/net/tcp");
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port_);
    std::string line;
    while (std::getline(tcp, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state;
      fields >> slot >> address >> remote >> state;
      if (address == local && state == "0A") return true;
    }
    return false;
  }

  std::string dir_;
  Accepter accepter_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace tav::e2e
