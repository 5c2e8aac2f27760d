// The real tavterm started with a command line: a device instead of the port question, the line
// on stderr that says why a device would not open, the port listing, and local echo off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

Program Tavterm(std::vector<std::string> args) {
  Program p;
  p.argv = {TAVTERM_BIN};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.env = {{"TAVTERM_COM1", "/nonexistent/com1"}};  // the command line wins over COM1
  return p;
}

// The device as DEVICE, after --port and after -p.
class DeviceArgument : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(DeviceArgument, SkipsThePortQuestion) {
  Simulator sim({"--no-pacing"});
  std::vector<std::string> args = GetParam();
  args.push_back(sim.Link());
  Terminal t(Tavterm(args));
  ASSERT_TRUE(t.WaitForText("TAV ready. Responded 'H' with [")) << t.ScreenText();
  EXPECT_EQ(t.Output().find("Input COM-Port"), std::string::npos);
  EXPECT_NE(t.Output().find("> Port: " + sim.Link() + " (from the command line)"),
            std::string::npos);
  t.Send("\x1b");
  EXPECT_EQ(t.WaitExit(5000), 0) << t.ScreenText();
  ExpectModesRestored(t);
}

INSTANTIATE_TEST_SUITE_P(CommandLineE2E, DeviceArgument,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--port"},
                                         std::vector<std::string>{"-p"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return std::string(info.param.empty()          ? "Alone"
                                              : info.param[0] == "--port" ? "AfterPort"
                                                                          : "AfterP");
                         });

// The fatal screen as always, Enter, the terminal restored, and only then the one stderr line;
// the exit status stays 1.
void ExpectFatalScreenThenReason(Terminal& t, const std::string& reason) {
  ASSERT_TRUE(t.WaitForText("Error Number: 0  - 68")) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Please press ---> [RET] <--- drücken, bitte")) << t.ScreenText();
  EXPECT_EQ(t.Output().find(reason), std::string::npos) << "before Enter";
  t.Send("\r");
  EXPECT_EQ(t.WaitExit(), 1) << t.ScreenText();
  ExpectModesRestored(t);
  const std::string& out = t.Output();
  const size_t line = out.find(reason);
  ASSERT_NE(line, std::string::npos) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
  EXPECT_LT(out.rfind("\x1b[?1049l"), line) << "printed before the terminal was given back";
  EXPECT_EQ(out.find("tavterm: ", line + 1), std::string::npos) << "one line only";
}

TEST(CommandLineE2E, MissingDeviceSaysSo) {
  Terminal t(Tavterm({"/nonexistent/ttyUSB9"}));
  ExpectFatalScreenThenReason(t, "tavterm: /nonexistent/ttyUSB9: no such device (");
}

TEST(CommandLineE2E, DeviceHeldByAnotherTavtermNamesItsPid) {
  Simulator sim({"--no-pacing"});
  Terminal first(Tavterm({sim.Link()}));
  ASSERT_TRUE(first.WaitForText("TAV ready. Responded 'H' with [")) << first.ScreenText();
  Terminal second(Tavterm({sim.Link()}));
  ExpectFatalScreenThenReason(second, "tavterm: " + sim.Link() + ": held by another program (pid " +
                                          std::to_string(first.Pid()) + ", tavterm); end it");
  EXPECT_TRUE(first.Running());
}

// A device whose mode lets nobody in, opened by a user who is not root.
TEST(CommandLineE2E, DeviceWithoutPermissionSaysPermissionDenied) {
  Simulator sim({"--no-pacing"});
  const std::string pts = fs::canonical(sim.Link()).string();
  ASSERT_EQ(::chmod(pts.c_str(), 0), 0);
  Program p = Tavterm({pts});
  p.unprivileged = true;
  Terminal t(p);
  ExpectFatalScreenThenReason(t, "tavterm: " + pts + ": permission denied (mode 0000");
}

// The user's own terminal named as the board, in every way it can be named: refused before it is
// opened, so that it neither echoes what is typed back as board data nor swallows the quit key.
TEST(CommandLineE2E, TheTerminalTavtermRunsInIsRefused) {
  for (const std::string device : {"/dev/tty", "/dev/stdin", "/proc/self/fd/1"}) {
    Terminal t(Tavterm({device}));
    ExpectFatalScreenThenReason(t, "tavterm: " + device + ": this is the terminal tavterm runs in");
  }
}

TEST(CommandLineE2E, SocketAsDeviceIsNotATerminal) {
  Simulator sim({"--no-pacing"});  // for its directory
  const std::string path = sim.Dir() + "/board.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::copy(path.begin(), path.end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Terminal t(Tavterm({path}));
  ExpectFatalScreenThenReason(t, "tavterm: " + path + ": not a terminal (");
  ::close(fd);
}

// A process of the user's that holds the device with TIOCEXCL (no flock), and a lock file of
// another program's naming pid 1, which does not have the device open: the lock file is not
// believed, and the real holder is named from /proc.
TEST(CommandLineE2E, LockFileNamingAnotherProcessIsNotBelieved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hold the device as another user";
  if (!fs::is_directory("/run/lock")) GTEST_SKIP() << "no /run/lock";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  Simulator sim({"--no-pacing"});
  const std::string pts = fs::canonical(sim.Link()).string();
  ASSERT_EQ(::chmod(pts.c_str(), 0666), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(1);
    ::prctl(PR_SET_DUMPABLE, 1);  // its /proc folder the user's own again, as a login's is
    const int fd = ::open(pts.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0) ::_exit(1);
    [[maybe_unused]] const ssize_t w = ::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  struct Ended {  // the holder and the lock file go however the test ends
    pid_t pid;
    std::string lock;
    ~Ended() {
      if (!lock.empty()) ::unlink(lock.c_str());
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } ended{holder, ""};
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  std::string flat = pts;  // its pseudo-terminal is this test's alone while the test runs
  std::replace(flat.begin(), flat.end(), '/', '_');
  const std::string lock = "/run/lock/LCK.." + flat;
  std::ofstream(lock) << "         1\n";
  ended.lock = lock;

  Program p = Tavterm({pts});  // the simulator's folder is closed to the unprivileged user
  p.unprivileged = true;
  Terminal t(p);
  ExpectFatalScreenThenReason(
      t, "tavterm: " + pts + ": held by another program (pid " + std::to_string(holder) + ", ");
  EXPECT_NE(t.Output().find("; end it or choose another device; a lock file (" + lock +
                            ") names pid 1, which does not have the device open\r\n"),
            std::string::npos)
      << t.Output().substr(t.Output().size() > 400 ? t.Output().size() - 400 : 0);
}

// A /dev of the test's own, readable by the unprivileged user.
std::string ListingTree() {
  std::string pattern = (fs::temp_directory_path() / "tav-list-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  fs::create_directories(pattern + "/dev/serial/by-id");
  for (const std::string& d :
       {pattern, pattern + "/dev", pattern + "/dev/serial", pattern + "/dev/serial/by-id"}) {
    ::chmod(d.c_str(), 0755);  // the unprivileged user may look
  }
  return pattern;
}

// A by-id link and its device (a pseudo-terminal of tavsim's), which is closed to the user.
TEST(CommandLineE2E, ListPortsShowsTheByIdLinkAndMarksWhatCannotBeOpened) {
  Simulator sim({"--no-pacing"});
  const std::string pattern = ListingTree();
  ASSERT_FALSE(pattern.empty());
  const std::string dev = pattern + "/dev";
  fs::create_symlink(fs::canonical(sim.Link()), dev + "/ttyUSB7");
  fs::create_symlink("../../ttyUSB7", dev + "/serial/by-id/usb-TAV_Board_42-if00-port0");
  ::chmod(fs::canonical(sim.Link()).c_str(), 0);
  Program p = Tavterm({"--list-ports", "--dev-dir=" + dev, "--sys-dir=" + pattern + "/sys"});
  p.unprivileged = true;
  Terminal t(p);
  EXPECT_EQ(t.WaitExit(), 0);
  const std::string& out = t.Output();
  EXPECT_EQ(out.find(dev + "/serial/by-id/usb-TAV_Board_42-if00-port0 -> " + dev +
                     "/ttyUSB7  (cannot open: permission denied (mode 0000"),
            0u)
      << out;
  EXPECT_NE(out.find("\r\nCOM2 = " + dev + "/ttyS1 (default; no such device)\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\r\nCOM1 = /nonexistent/com1 (TAVTERM_COM1; no such device)\r\n"),
            std::string::npos)
      << out;
  fs::remove_all(pattern);
}

// Files, a FIFO and a folder named as serial devices, by-id links to a file and to /dev/null, and
// a by-id name holding a terminal's title sequence: only character devices are listed, one that
// is no terminal marked so, and no name reaches the terminal with its control characters.
TEST(CommandLineE2E, ListPortsListsOnlyCharacterDevicesWithTheirNamesEscaped) {
  Simulator sim({"--no-pacing"});
  const std::string pattern = ListingTree();
  ASSERT_FALSE(pattern.empty());
  const std::string dev = pattern + "/dev";
  std::ofstream(dev + "/ttyACM0").put('x');
  ASSERT_EQ(::mkfifo((dev + "/ttyACM1").c_str(), 0644), 0);
  fs::create_directories(dev + "/ttyUSB2");
  fs::create_symlink(fs::canonical(sim.Link()), dev + "/ttyUSB3");
  fs::create_symlink("../../ttyUSB3", dev + "/serial/by-id/usb-\x1b]0;pwned\x07-port0");
  fs::create_symlink("/etc/passwd", dev + "/serial/by-id/usb-passwd-port0");
  fs::create_symlink("/dev/null", dev + "/serial/by-id/usb-null-port0");
  Program p = Tavterm({"--list-ports", "--dev-dir=" + dev, "--sys-dir=" + pattern + "/sys"});
  Terminal t(p);
  EXPECT_EQ(t.WaitExit(), 0);
  const std::string& out = t.Output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find('\a'), std::string::npos) << out;
  EXPECT_EQ(
      out.find(dev + "/serial/by-id/usb-\\e]0;pwned\\a-port0 -> " + dev + "/ttyUSB3\r\n" + dev +
               "/serial/by-id/usb-null-port0 -> /dev/null  (not a terminal)\r\n" + "COM1 = "),
      0u)
      << out;
  fs::remove_all(pattern);
}

// --reset on a pseudo-terminal: the line has no DTR, the session says so and goes on; with
// --no-reset as well, the board that boots only on a reset is left running.
TEST(CommandLineE2E, ResetRefusedOnAPtyAndTheSessionGoesOn) {
  Simulator sim({"--no-pacing", "--banner", "booted\\r\\n", "--banner-on-reset"});
  Terminal t(Tavterm({"--reset", "dtr:50", "--no-reset", sim.Link()}));
  ASSERT_TRUE(t.WaitForText("TAV ready. Responded 'H' with [")) << t.ScreenText();
  EXPECT_TRUE(
      t.WaitForText("Reset failed: dtr: a pseudo-terminal has no modem lines and carries no break"))
      << t.ScreenText();
  EXPECT_EQ(t.ScreenText().find("booted"), std::string::npos) << t.ScreenText();
}

TEST(CommandLineE2E, LocalEchoOffShowsTheBoardsEchoOnly) {
  Simulator sim({"--echo", "--no-pacing"});
  Terminal t(Tavterm({"--local-echo=off", sim.Link()}));
  ASSERT_TRUE(t.WaitForText("TAV ready. Responded 'H' with [")) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(1).substr(62, 4), "7777");  // "Locl" drawn off
  t.Send("abc");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11).starts_with("abc"); })) << t.ScreenText();
  t.Settle(300);
  EXPECT_EQ(t.RowText(11), PaddedRow("abc"));
  EXPECT_EQ(t.ForegroundRow(11).substr(0, 3), "777");  // in the colour of received text
  // A dialog's answer is still shown as it is typed.
  t.Send("\x12");
  ASSERT_TRUE(t.WaitForText("Name of file to write to: ")) << t.ScreenText();
  t.Send("ECHO.BIN");
  EXPECT_TRUE(t.WaitForText("Name of file to write to: ECHO.BIN")) << t.ScreenText();
}

}  // namespace
}  // namespace tav::e2e
