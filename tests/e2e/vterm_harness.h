// The end-to-end harness: runs a program on a pseudo-terminal and reads its screen through
// libvterm, as a user's terminal would show it; sends keys and signals, and watches it end.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tav::e2e {

struct Program {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  // Set on top of TERM=xterm-256color and LANG=LC_ALL=C.UTF-8; a later entry wins.
  std::vector<std::pair<std::string, std::string>> env{};
  int rows = 25, cols = 80;
  std::string dir{};  // the working directory; empty: the test's own
  // Run as the user nobody when the test runs as root (as CI does), so that file permissions
  // stop it as they stop a user.
  bool unprivileged = false;
  // The terminal answers the program's questions (DA1, the cell size) as libvterm does; without,
  // a test sends the answers itself (Send), cut as it likes.
  bool answers = true;
};

class Terminal {
 public:
  explicit Terminal(const Program& program);
  ~Terminal();  // kills the program if it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Feeds the program's output to the screen until `done` holds or the time is up; whether it
  // held. Once it holds, the output is followed until it pauses (Settle), so that a redraw that
  // was under way is on the screen whole before the test looks further.
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
  // Takes the output until none has come for `quietMs` (at most `timeoutMs` in all).
  void Settle(int quietMs = 100, int timeoutMs = 1000);
  // Waits until the UTF-8 text appears on some row.
  bool WaitForText(std::string_view utf8, int timeoutMs = 5000);
  // Takes whatever output is there (waiting at most `timeoutMs` for the first byte).
  void Pump(int timeoutMs = 0);

  // Rows and columns from 1. A row as UTF-8 text, every column included.
  std::string RowText(int row) const;
  std::string ScreenText() const;  // all rows, one per line
  char32_t Char(int row, int col) const;
  // A cell's colours as the program's CGA numbers (the inverse of the renderer's mapping); -1 for
  // a colour outside the 16 and for the terminal's default colours, which the program never
  // uses: its black is black on a light terminal too.
  int Foreground(int row, int col) const;
  int Background(int row, int col) const;
  bool Bold(int row, int col) const;
  bool Reverse(int row, int col) const;
  // A row's colours, one hexadecimal digit per column ('?' for a colour outside the 16), so that
  // a test can compare a whole row's colours with one golden string.
  std::string ForegroundRow(int row) const;
  std::string BackgroundRow(int row) const;
  std::pair<int, int> Cursor() const;  // row, column

  // Raw bytes, as the keys of a terminal send them ("\x1bOP" is F1).
  void Send(std::string_view bytes);
  void Signal(int sig);
  // Changes the terminal's size (the program gets SIGWINCH).
  void Resize(int rows, int cols);
  // Waits for the program to end, reading its output meanwhile. The exit status, 128 + the
  // signal when a signal killed it, or -1 when it still runs after the time.
  int WaitExit(int timeoutMs = 5000);
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The pseudo-terminal's modes now, and as they were before the program started.
  termios Modes() const;
  const termios& ModesAtStart() const { return initialModes_; }
  // Everything the program wrote, raw.
  const std::string& Output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs);
  void Reap(bool block);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int rows_, cols_;
  termios initialModes_{};
  std::string output_;
  std::string cut_;  // the start of a UTF-8 character whose rest has not been read yet
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// A tavsim serving a pseudo-terminal under a link in a fresh directory of its own, so that tests
// running side by side never meet. The link exists once the constructor (or Start) returns.
class Simulator {
 public:
  explicit Simulator(std::vector<std::string> options = {});
  ~Simulator();  // stops it and removes its directory
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& Link() const { return link_; }
  // The directory of the link, the test's own: files a test makes there go with it.
  const std::string& Dir() const { return dir_; }
  // Ends it with SIGTERM (a paused one too); its exit status (128 + the signal when one killed
  // it).
  int Stop();
  // Stops it with SIGSTOP and returns once it is stopped: it reads nothing more from the line,
  // and what is written to it waits.
  void Pause();
  // Lets a paused one go on (SIGCONT).
  void Resume();
  // Ends it with SIGKILL, as a crash would: the line hangs up at once. Its link, which it has no
  // chance to remove, is removed here, so that the port looking for the device again never finds
  // a pseudo-terminal that has since been given to another test under the same number.
  void Kill();
  // Starts it again under the same link with the same options (after Stop).
  void Start();
  bool Running() const { return pid_ > 0; }

 private:
  std::vector<std::string> options_;
  std::string dir_, link_;
  pid_t pid_ = -1;
};

// tavterm with COM1 at `device` (a simulator's link, or a name that does not exist).
Program TavtermOn(const std::string& device);
// Waits for the port question and answers it with `answer` and Enter.
bool AnswerPortQuestion(Terminal& t, std::string_view answer = "");
// Waits for the probe's bar on row 9, whether the board answered or not.
bool WaitForProbeBar(Terminal& t, int timeoutMs = 5000);
// Both: the session is running, its terminal area starts at row 11.
bool OpenSession(Terminal& t);

// The screen of a session as a terminal shows it: the status line with no transfer running, and
// the help box's rows 2 to 8.
std::string IdleStatusLine();
std::string HelpBoxRow(int row);
// Rows 2 to 8 hold the help box, in 0 on 7.
bool HelpBoxShown(const Terminal& t);

// A file's bytes ("" when it cannot be read); a file made or emptied and filled with `bytes`.
std::string FileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
// The bytes of tavsim's record at `path` once it has been still for a while (the start-up's
// queries over), the terminal served meanwhile.
std::string RecordWhenStill(Terminal& t, const std::string& path);

// A terminal type as a part of a test's name: its letters and digits ("xterm-mono": xtermmono).
std::string TestNameOf(std::string_view term);

// A process's state letter from /proc ('T' stopped, 'S' sleeping; '?' when it is gone), and the
// first child of a process (-1 without one).
char ProcessState(pid_t pid);
pid_t ChildOf(pid_t parent);

// The terminal's modes are back as they were when the program started, echo and line editing on.
void ExpectModesRestored(const Terminal& t);
// The fatal screen for 68 after the port question, then, once the terminal is restored, the line
// that says why (`reason` in what the program wrote).
void ExpectFatalWithReason(Terminal& t, const std::string& reason);

// Golden rows: `utf8` padded with blanks to 80 columns, or centred in 80 as the program centres
// (half a blank goes to the even count on the left).
std::string PaddedRow(std::string_view utf8);
std::string CentredRow(std::string_view utf8);

// Row 25 while the line is down and tried again by itself.
inline constexpr const char* kLineLostNote = "line lost, reconnecting; keys are not sent";

}  // namespace tav::e2e
