// The end-to-end tests' tavsim under a link (started, stopped, paused, resumed, killed) and the
// screen checks and file helpers every session test shares.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/vterm_harness.h"

namespace tav::e2e {

// Runs tavsim as a child process on a link inside its own temporary directory, and gives the tests
// helpers that drive a Terminal and check it. The constructor makes the directory and starts the
// child. From then on pid_ says whether there is a child to signal and reap: the control methods
// do nothing when it is not positive, and Start does nothing when it is. OpenSession answers the
// port question and waits for the probe's result. Screen checks compare whole 80-column rows, and
// the file helpers read or write whole files.
Simulator::Simulator(std::vector<std::string> options) : options_(std::move(options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tav-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  link_ = dir_ + "/com1";
  Start();
}

Simulator::~Simulator() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void Simulator::Start() {
  if (pid_ > 0) return;
  std::vector<std::string> args = {TAVSIM_BIN, "--link", link_};
  args.insert(args.end(), options_.begin(), options_.end());
  std::vector<char*> argv;
  // These pointers reach into args, so args must stay unchanged until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  // Close-on-exec drops both pipe ends in tavsim; only the copy dup2 puts on stdout survives.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    execv(argv[0], argv.data());
    // Skips the exit handlers and stdio buffers inherited from the test process. The pipe closes
    // without a line, so the parent throws.
    _exit(127);
  }
  // While the parent held this end, the read below would never see end of file from a child that
  // died silently.
  close(out[1]);
  // tavsim prints the slave's name once the link is in place.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (line.empty()) {
    Stop();
    throw std::runtime_error("tavsim did not start");
  }
}

int Simulator::Stop() {
  if (pid_ <= 0) return -1;
  // A paused one runs again first. Never the other way round: a SIGCONT arriving while the
  // leak check at exit has the process stopped under ptrace resumes it behind the checker's
  // back, and the check then waits for ever.
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  int st = 0;
  waitpid(pid_, &st, 0);
  pid_ = -1;
  // The child's own exit code, or 128 plus the signal as shells report it: death by SIGTERM (15)
  // gives 143.
  return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
}

void Simulator::Pause() {
  if (pid_ <= 0) return;
  kill(pid_, SIGSTOP);
  int st = 0;
  // WUNTRACED makes the wait return on a stop as well as an exit, so the child has really halted
  // before Pause returns.
  waitpid(pid_, &st, WUNTRACED);
}

void Simulator::Resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void Simulator::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  std::error_code ignored;
  // SIGKILL leaves tavsim no chance to clean up, so its link is removed here. The directory stays,
  // and Start can use the same path again.
  std::filesystem::remove(link_, ignored);
}

Program TavtermOn(const std::string& device) {
  return Program{{TAVTERM_BIN}, {{"TAVTERM_COM1", device}}, 25, 80, ""};
}

bool AnswerPortQuestion(Terminal& t, std::string_view answer) {
  if (!t.WaitForText("> Input COM-Port (1...4): ? ")) return false;
  t.Send(answer);
  t.Send("\r");
  return true;
}

// Either outcome ends the wait, so true does not mean that the board answered.
bool WaitForProbeBar(Terminal& t, int timeoutMs) {
  return t.WaitUntil(
      [&] {
        const std::string row = t.RowText(9);
        return row.find("TAV ready. Responded 'H' with [") != std::string::npos ||
               row.find("TAV probably not ready.") != std::string::npos;
      },
      timeoutMs);
}

bool OpenSession(Terminal& t) {
  return AnswerPortQuestion(t) && WaitForProbeBar(t);
}

std::string IdleStatusLine() {
  return " │ TAV Terminal │9600,N,8,1│            │Rcv│Xmt│Log│Dsk│echo:Locl│Dist║^H=Hlp│ ";
}

std::string HelpBoxRow(int row) {
  static const char* const kRows[7] = {
      " ╔════╤════════════════════╗ ╔════╤═════════════════════╗ ╔════╤══════════════╗ ",
      " ║ ^H │ Toggle Help & CLS  ║ ║ ^G │ Graph 2 x 256 bytes ║ ║ ^U │ TAV Version  ║ ",
      " ║ ^R │ Receive   to  Disk ║ ║ ^D │ Displ 2 x 256 bytes ║ ║ ^P │ Extended Ver ║ ",
      " ║ ^T │ Transmit from Disk ║ ║ ^W │ List defined Words  ║ ║ ^V │ View Memory  ║ ",
      " ║ ^L │ Toggle Session Log ║ ║ ^F │ Show File Directory ║ ║ ^A │ Addresses    ║ ",
      " ║ ^C │ Close Log-File     ║ ║ ^Q │ QUIT (or ESC)       ║ ║ ^S │ SysVariables ║ ",
      " ╚════╧════════════════════╝ ╚════╧═════════════════════╝ ╚════╧══════════════╝ ",
  };
  return row >= 2 && row <= 8 ? kRows[row - 2] : "";
}

bool HelpBoxShown(const Terminal& t) {
  for (int row = 2; row <= 8; ++row) {
    if (t.RowText(row) != HelpBoxRow(row) || t.ForegroundRow(row) != std::string(80, '0') ||
        t.BackgroundRow(row) != std::string(80, '7')) {
      return false;
    }
  }
  return true;
}

std::string FileBytes(const std::string& path) {
  // A file that cannot be opened reads as empty, which lets callers poll for one not there yet.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RecordWhenStill(Terminal& t, const std::string& path) {
  std::string sent = FileBytes(path);
  for (int still = 0; still < 4; ++still) {
    t.Pump(100);
    const std::string now = FileBytes(path);
    // Any change restarts the count (the loop's increment makes it 0), so four unchanged rounds in
    // a row are needed.
    if (now != sent) still = -1;
    sent = now;
  }
  return sent;
}

namespace {
int Cells(std::string_view utf8) {
  int cells = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so "ä" is two bytes but one cell.
  for (const char c : utf8) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return cells;
}
}  // namespace

std::string PaddedRow(std::string_view utf8) {
  // Text over 80 cells is neither padded nor cut.
  return std::string(utf8) + std::string(static_cast<size_t>(std::max(0, 80 - Cells(utf8))), ' ');
}

std::string CentredRow(std::string_view utf8) {
  const int d = 80 - Cells(utf8);
  int left = d / 2;
  // An odd remainder puts the even share on the left: 5 spare cells split 2 and 3, 7 split 4 and
  // 3. The text must fit in 80 cells.
  if (d % 2 == 1 && left % 2 == 1) ++left;
  return std::string(static_cast<size_t>(left), ' ') + std::string(utf8) +
         std::string(static_cast<size_t>(d - left), ' ');
}

std::string TestNameOf(std::string_view term) {
  std::string name;
  for (char c : term) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

char ProcessState(pid_t pid) {
  const std::string stat = FileBytes("/proc/" + std::to_string(pid) + "/stat");
  // The command name may itself contain ')', so the last one marks its end; the state letter
  // follows after a space.
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

pid_t ChildOf(pid_t parent) {
  const std::string children = FileBytes("/proc/" + std::to_string(parent) + "/task/" +
                                         std::to_string(parent) + "/children");
  // The list is separated by spaces and stoi stops at the first, so "123 456" gives 123.
  return children.empty() ? -1 : std::stoi(children);
}

// The fatal screen for 68, then, once the terminal is restored, the line that says why.
void ExpectFatalWithReason(Terminal& t, const std::string& reason) {
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Error Number: 0  - 68", 15000)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Please press ---> [RET] <--- drücken, bitte")) << t.ScreenText();
  t.Send("\r");
  const int status = t.WaitExit();
  EXPECT_GT(status, 0);
  // Codes from 128 up stand for a signal, so the program must have ended by itself with an error.
  EXPECT_LT(status, 128);
  ExpectModesRestored(t);
  EXPECT_NE(t.Output().find(reason), std::string::npos)
      << t.Output().substr(t.Output().size() > 400 ? t.Output().size() - 400 : 0);
}

void ExpectModesRestored(const Terminal& t) {
  const termios now = t.Modes();
  const termios& before = t.ModesAtStart();
  // Checked separately, because equality alone would also pass if the terminal had started without
  // echo or line mode.
  EXPECT_TRUE(now.c_lflag & ECHO);
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
}

}  // namespace tav::e2e
