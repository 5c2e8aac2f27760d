// A real ser2net in front of a tavsim: on 127.0.0.1 and a free port, its YAML config in the
// simulator's directory (the test's own), run in the foreground and stopped by its pid; it can
// be paused, killed and started again on the same port.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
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

struct Ser2netOptions {
  // The newest connection takes the port over from the one before.
  bool kickOldUser = false;
};

class Ser2net {
 public:
  enum class Accepter { kRfc2217, kRaw };
  using Options = Ser2netOptions;

  Ser2net(const std::string& dir, const std::string& device, Accepter accepter,
          Options options = {})
      : dir_(dir), device_(device), accepter_(accepter), options_(options) {
    // A free port is only free until someone binds it: another test's server may take it
    // between the look and ser2net's bind. Then this one's ser2net does not have it, and the
    // whole start is done again on another port.
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      port_ = FreePort();
      WriteConfig();
      started_ = Start();
      if (!started_) Stop();
    }
  }
  ~Ser2net() { Stop(); }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  bool Started() const { return started_; }
  int Port() const { return port_; }
  std::string Device() const {
    return std::string(accepter_ == Accepter::kRfc2217 ? "rfc2217://" : "tcp://") +
           "127.0.0.1:" + std::to_string(port_);
  }

  // Runs it and returns once it listens on the port itself (false if it does not within the
  // time, or it could not bind the port).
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
      const long inode = ListeningInode();
      if (inode > 0) return Holds(inode);  // someone else's server on the port is no start
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Stop() { Signal(SIGTERM, true); }
  void Kill() { Signal(SIGKILL, true); }
  // Stopped where it is (no byte goes through, no connection closes), and on again.
  void Pause() { Signal(SIGSTOP, false); }
  void Resume() { Signal(SIGCONT, false); }

 private:
  void WriteConfig() {
    std::ofstream yaml(dir_ + "/ser2net.yaml");
    yaml << "connection: &board\n"
         << "  accepter: " << (accepter_ == Accepter::kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
         << "127.0.0.1," << port_ << "\n"
         << "  connector: serialdev," << device_ << ",9600n81,local\n";
    if (options_.kickOldUser) yaml << "  options:\n    kickolduser: true\n";
  }
  void Signal(int signal, bool end) {
    if (pid_ <= 0) return;
    if (end) ::kill(pid_, SIGCONT);  // a paused one ends too
    ::kill(pid_, signal);
    if (!end) return;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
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
  // The socket that listens on 127.0.0.1 at the port, as the kernel's table says (its inode),
  // or 0; a probing connection would open the board's line.
  long ListeningInode() const {
    std::ifstream tcp("/proc/net/tcp");
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port_);
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
      long inode = 0;
      fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      if (address == local && state == "0A") return inode;
    }
    return 0;
  }
  // Whether the socket is this ser2net's.
  bool Holds(long inode) const {
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    const std::string want = "socket:[" + std::to_string(inode) + "]";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
      char target[64];
      const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == want) found = true;
    }
    ::closedir(dir);
    return found;
  }

  std::string dir_, device_;
  Accepter accepter_;
  Options options_;
  int port_ = 0;
  bool started_ = false;
  pid_t pid_ = -1;
};

}  // namespace tav::e2e
