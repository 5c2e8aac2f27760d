// The commands for scripts run as a CI job runs them: tavterm with its arguments, stdin from
// /dev/null, no terminal anywhere, stdout and stderr collected, in a directory of the test's own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav::e2e {

struct CommandResult {
  int status = -1;  // the exit status, 128 + the signal when one ended it, -1 when it hung
  std::string out, err;
};

// A tavterm command started in `dir`; Wait collects what it wrote and its status.
class ScriptRun {
 public:
  // `input` is what stdin reads (a file's path).
  // `fileLimit`, when not negative, is the largest file it may write (RLIMIT_FSIZE): a disk that
  // fills up at that size.
  ScriptRun(const std::string& dir, std::vector<std::string> args,
            const std::string& input = "/dev/null", long fileLimit = -1) {
    args.insert(args.begin(), TAVTERM_BIN);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setsid();  // no controlling terminal, as under a CI runner
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (fileLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      const int null = open(input.c_str(), O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
  }
  ~ScriptRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
  }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  void Signal(int sig) { kill(pid_, sig); }

  // Reads what it writes for up to `ms` (or until both pipes are closed).
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (outFd_ >= 0 || errFd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return;
      pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
      Drain(fds[0], outFd_, result_.out);
      Drain(fds[1], errFd_, result_.err);
    }
  }
  // Waits for the end (at most `ms`; a command still running then is killed, status -1).
  CommandResult Wait(int ms = 20000) {
    Pump(ms);
    int status = 0;
    if (waitpid(pid_, &status, outFd_ < 0 && errFd_ < 0 ? 0 : WNOHANG) != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      result_.status = -1;
    } else {
      result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_ = -1;
    return result_;
  }
  const CommandResult& SoFar() const { return result_; }
  // It closed its output (it ended, or is about to).
  bool Closed() const { return outFd_ < 0 && errFd_ < 0; }

 private:
  static void Drain(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || !(p.revents & (POLLIN | POLLHUP))) return;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  CommandResult result_;
};

// Runs a command to its end.
inline CommandResult RunScript(const std::string& dir, std::vector<std::string> args,
                               int ms = 20000) {
  ScriptRun run(dir, std::move(args));
  return run.Wait(ms);
}

}  // namespace tav::e2e
