// Setting up the pseudo-terminal or device, the link name, and the peer checks on the master.
#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tavsim {

bool MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

Line::~Line() {
  RemoveLink();
  if (fd_ >= 0) ::close(fd_);
}

bool Line::OpenPty(const std::string& link, std::string& error) {
  int master = -1, slave = -1;
  char name[PATH_MAX];
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  // The settings stay with the pair while the slave is closed; the first program finds it raw.
  MakeRaw(slave);
  // The slave is not kept open here: a hang-up on the master then tells that nobody has it open.
  ::close(slave);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  fd_ = master;
  pty_ = true;
  name_ = name;
  if (link.empty()) return true;
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = link + " exists and is not a symbolic link";
    return false;
  }
  // A new link under a temporary name, then renamed over the old one: never a missing name.
  std::string temporary = link + ".tavsim-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(name_.c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), link.c_str()) != 0) {
    error = "cannot link " + link + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  link_ = link;
  return true;
}

bool Line::OpenDevice(const std::string& path, std::string& error, bool marks) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!MakeRaw(fd)) {
    error = path + ": not a terminal";
    ::close(fd);
    return false;
  }
  if (marks) {
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR);
    t.c_iflag |= PARMRK;
    ::tcsetattr(fd, TCSANOW, &t);
  }
  fd_ = fd;
  name_ = path;
  return true;
}

bool Line::PeerOpen() const {
  if (!pty_) return true;
  pollfd p = {fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & POLLHUP) == 0;
}

void Line::FlushPeerInput() const {
  if (!pty_) return;
  int slave = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return;
  ::tcflush(slave, TCIFLUSH);
  ::close(slave);
}

bool Line::ClosedWithHangUp() const {
  // The master reads the slave's settings, which stay with the pair after the close.
  termios t{};
  return pty_ && ::tcgetattr(fd_, &t) == 0 && (t.c_cflag & HUPCL) != 0;
}

void Line::RemoveLink() {
  if (link_.empty()) return;
  char target[PATH_MAX];
  ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
  if (n >= 0 && std::string(target, static_cast<size_t>(n)) == name_) ::unlink(link_.c_str());
  link_.clear();
}

}  // namespace tavsim
