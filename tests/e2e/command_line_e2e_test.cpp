// The real tavterm started with a command line: a device instead of the port question, the line
// on stderr that says why a device would not open, the port listing, and local echo off.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A /dev of the test's own with a by-id link and its device, which is closed to the user.
TEST(CommandLineE2E, ListPortsShowsTheByIdLinkAndMarksWhatCannotBeOpened) {
  std::string pattern = (fs::temp_directory_path() / "tav-list-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string dev = pattern + "/dev";
  fs::create_directories(dev + "/serial/by-id");
  std::ofstream(dev + "/ttyUSB7").put('x');
  fs::create_symlink("../../ttyUSB7", dev + "/serial/by-id/usb-TAV_Board_42-if00-port0");
  for (const std::string& d : {pattern, dev, dev + "/serial", dev + "/serial/by-id"}) {
    ::chmod(d.c_str(), 0755);  // the unprivileged user may look
  }
  ::chmod((dev + "/ttyUSB7").c_str(), 0);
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
