// The pseudo-terminal and libvterm side of the end-to-end tests (tavsim and the screen checks
// every session test shares are harness_helpers.cpp).
#include "e2e/vterm_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "term/colour_map.h"

namespace tav::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point as one to four bytes, the lead byte taking the top bits and each later
// byte six more: 0x2592 becomes E2 96 92.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Answers the terminal gives (to status queries) go back to the program.
void WriteBack(const char* s, size_t len, void* user) {
  // The descriptor is read through the pointer at each call. The constructor hands libvterm the
  // address of master_, so the Terminal must stay where it is while vt_ lives.
  const int fd = *static_cast<int*>(user);
  while (len > 0) {
    const ssize_t n = write(fd, s, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A write may take only part of the bytes, so the loop goes on with the rest.
    s += n, len -= static_cast<size_t>(n);
  }
}

// Gives -1 for a default colour before looking at its index, since libvterm marks defaults with a
// flag beside the colour's kind. RGB colours and indexes from 16 up also end as -1.
int CgaOf(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return colour::CgaForAnsi(c.indexed.idx);
  return -1;
}

// How many bytes at the end of `bytes` begin a UTF-8 character that is not whole yet.
size_t CutCharacter(std::string_view bytes) {
  // Three bytes back are enough, as the longest character has four. For a tail of E2 96, the
  // second step finds E2, which needs 3 bytes but has 2, so 2 is returned; with 92 added, the
  // third step returns 0.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  // Reached when the input is empty or the bytes looked at are all continuations, as at the end of
  // a whole four-byte character: nothing is held back.
  return 0;
}

}  // namespace

Terminal::Terminal(const Program& program) : rows_(program.rows), cols_(program.cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Taken before the fork, so that these are the modes no program has touched yet.
  tcgetattr(slave, &initialModes_);
  // The program must not inherit the master: with a copy of its own, it would see no hangup when
  // the harness closes this one.
  fcntl(master_, F_SETFD, FD_CLOEXEC);

  std::vector<std::pair<std::string, std::string>> env = {
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      // The user's own configuration file never changes what a test sees.
      {"XDG_CONFIG_HOME", "/nonexistent/tavterm-tests"}};
  // The program's entries go last, and setenv overwrites, which is how a later entry wins.
  env.insert(env.end(), program.env.begin(), program.env.end());
  std::vector<char*> argv;
  for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Looked up before the fork: the child only makes system calls.
  const passwd* nobody = program.unprivileged && geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (program.unprivileged && geteuid() == 0 && nobody == nullptr) {
    throw std::runtime_error("no user nobody");
  }
  // The 0 is never applied: the child changes its ids only when nobody was found.
  const uid_t uid = nobody ? nobody->pw_uid : 0;
  const gid_t gid = nobody ? nobody->pw_gid : 0;

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Starts a new session with the slave as controlling terminal and as standard input, output
    // and error.
    login_tty(slave);
    // The user id goes last, because without root the groups could no longer be changed. Exit
    // codes 125 to 127 tell a failed set-up step apart in WaitExit: ids, directory, exec.
    if (nobody != nullptr && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
      _exit(125);
    }
    if (!program.dir.empty() && chdir(program.dir.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held the slave open, reading the master would never report that the program
  // had closed its side.
  close(slave);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  if (program.answers) vterm_output_set_callback(vt_, WriteBack, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// SIGKILL cannot be caught, so the blocking Reap comes to an end, and no zombie is left behind.
Terminal::~Terminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (vt_) vterm_free(vt_);
  if (master_ >= 0) close(master_);
}

// True only when bytes were read; a timeout, a poll error and the end of the output all give
// false, which ends the loops in Pump and Settle.
bool Terminal::ReadSome(int timeoutMs) {
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) {  // EIO once the program has closed its side: a cut character is shown as it is
    vterm_input_write(vt_, cut_.data(), cut_.size());
    cut_.clear();
    return false;
  }
  output_.append(buf, static_cast<size_t>(n));
  // libvterm shows a character cut between two writes as two replacement characters: the start
  // of one waits for the rest.
  cut_.append(buf, static_cast<size_t>(n));
  // Only whole characters go to libvterm; the tail of at most three bytes stays in cut_ and is
  // joined by the next read. output_ has already taken everything raw.
  const size_t keep = CutCharacter(cut_);
  vterm_input_write(vt_, cut_.data(), cut_.size() - keep);
  cut_.erase(0, cut_.size() - keep);
  return true;
}

void Terminal::Pump(int timeoutMs) {
  if (ReadSome(timeoutMs)) {
    // Only the first read may wait; the others take what is already there.
    while (ReadSome(0)) {
    }
  }
  vterm_screen_flush_damage(screen_);
}

// The condition is tested after a first Pump, so it gets one chance even with a timeout of 0.
bool Terminal::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump(0);
    if (done()) {
      Settle();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    // Waits in slices of at most 50 ms, so that a condition that changes without any output, such
    // as the program's end in WaitExit, is noticed soon. With 30 ms left it waits 30.
    Pump(static_cast<int>(std::min<long>(left.count(), 50)));
  }
}

void Terminal::Settle(int quietMs, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each read starts the quiet time anew; the first gap of quietMs ends the loop.
  while (Clock::now() < end && ReadSome(quietMs)) {
  }
  vterm_screen_flush_damage(screen_);
}

bool Terminal::WaitForText(std::string_view utf8, int timeoutMs) {
  // Rows are joined with newlines, so text that wraps from one row to the next is not found.
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeoutMs);
}

std::string Terminal::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) {
    const char32_t ch = Char(row, c);
    // A cell never written holds 0; a blank in its place keeps the columns aligned.
    AppendUtf8(out, ch == 0 ? U' ' : ch);
  }
  return out;
}

std::string Terminal::ScreenText() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += RowText(r) + "\n";
  return out;
}

char32_t Terminal::Char(int row, int col) const {
  VTermScreenCell cell{};
  // libvterm counts from 0, the tests from 1. Only the cell's first code point is returned,
  // without combining marks.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.chars[0];
}

int Terminal::Foreground(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return CgaOf(cell.fg, true);
}

int Terminal::Background(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return CgaOf(cell.bg, false);
}

bool Terminal::Bold(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.bold;
}

bool Terminal::Reverse(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.reverse;
}

std::string Terminal::ForegroundRow(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) {
    const int f = Foreground(row, c);
    // CGA 7 gives '7' and 14 gives 'e'.
    out += f < 0 ? '?' : "0123456789abcdef"[f];
  }
  return out;
}

std::string Terminal::BackgroundRow(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) {
    const int b = Background(row, c);
    out += b < 0 ? '?' : "0123456789abcdef"[b];
  }
  return out;
}

std::pair<int, int> Terminal::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

void Terminal::Send(std::string_view bytes) {
  WriteBack(bytes.data(), bytes.size(), &master_);
}

void Terminal::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

void Terminal::Resize(int rows, int cols) {
  rows_ = rows, cols_ = cols;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // libvterm and the pseudo-terminal each keep a size, and both must change; setting the second
  // makes the kernel send SIGWINCH.
  vterm_set_size(vt_, rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void Terminal::Reap(bool block) {
  if (pid_ <= 0) return;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
  if (r != pid_) return;
  // Forgetting the pid keeps Signal and the destructor from hitting another process that has since
  // been given the same number.
  pid_ = -1;
  // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
}

int Terminal::WaitExit(int timeoutMs) {
  // Reaping inside the condition keeps the output flowing meanwhile; a program blocked on a full
  // pseudo-terminal could not end otherwise.
  WaitUntil(
      [&] {
        Reap(false);
        return pid_ <= 0;
      },
      timeoutMs);
  Pump(0);
  return pid_ <= 0 ? status_ : -1;
}

termios Terminal::Modes() const {
  termios t{};
  // On Linux, asking the master gives the modes of the slave side.
  tcgetattr(master_, &t);
  return t;
}

}  // namespace tav::e2e
