// How the program ends when it cannot go on: an ending signal while a write waits on a line
// that takes nothing, too few file descriptors, too little memory, and a terminal that cannot
// place the cursor.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The board stops reading (tavsim stopped) while a transmit of 4 MiB is under way: the write
// waits for the line, whose stall limit is 5 s. SIGTERM ends the program at once all the same,
// with 128 + the signal and the terminal given back.
TEST(EndE2E, EndingSignalWhileAWriteWaitsOnTheLine) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  WriteFileBytes(r.Path("big.bin"), std::string(4 << 20, '\x5a'));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "big.bin");
  ASSERT_TRUE(t.WaitForText("Enter TAV load start address in decimal: ")) << t.ScreenText();
  r.sim.Pause();
  t.Send("0\r");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with("Xmt BIG.BIN  "); }))
      << t.ScreenText();
  // The pseudo-terminal holds some KiB: the line is full well within this.
  t.Settle(300, 1000);
  const std::string screen = t.ScreenText();

  const auto signalled = steady_clock::now();
  t.Signal(SIGTERM);
  const int status = t.WaitExit(6000);
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - signalled);
  EXPECT_EQ(status, 128 + SIGTERM) << screen;
  // Well inside the 5 s stall limit that a write on a stuck line used to wait out.
  EXPECT_LT(took.count(), 1000);
  ExpectModesRestored(t);
  EXPECT_EQ(t.ScreenText().find("Device I/O error"), std::string::npos) << t.ScreenText();
}

// The sanitizers' run-time opens files of its own (to check a pointer, to print a report): under
// a descriptor limit it fails before the program does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// tavterm started through the shell with at most `limit` descriptors open at once, and none but
// the terminal's three inherited below it (the test runner may leave some open).
Program WithDescriptorLimit(const std::string& device, int limit) {
  Program p = TavtermOn(device);
  p.argv = {"/bin/sh", "-c",
            "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(limit) +
                " && exec \"$0\"",
            p.argv[0]};
  return p;
}

// Six descriptors: standard input, output and error, the signal pipe, the port's device, and no
// room for the port's own event descriptors. The port is not opened: the fatal screen for code
// 67 (too many files), Enter, and the end, never a hang.
TEST(EndE2E, TooFewDescriptorsForThePortEndOnTheFatalScreen) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Simulator sim({"--no-pacing"});
  Terminal t(WithDescriptorLimit(sim.Link(), 6));
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Error Number: 0  - 67")) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Please press ---> [RET] <--- drücken, bitte")) << t.ScreenText();
  t.Send("\r");
  EXPECT_EQ(t.WaitExit(), 1);
  ExpectModesRestored(t);
  // Then, on the restored terminal, the device and the reason.
  EXPECT_TRUE(t.Output().ends_with("tavterm: " + sim.Link() + ": Too many open files\r\n"))
      << t.Output().substr(t.Output().size() > 200 ? t.Output().size() - 200 : 0);
}

// Four descriptors: no room for the signal pipe. One line on standard error, status 1, and the
// terminal never taken over.
TEST(EndE2E, NoRoomForTheSignalPipeIsALineOnStandardError) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Terminal t(WithDescriptorLimit("/nonexistent", 4));
  EXPECT_EQ(t.WaitExit(), 1);
  // Only the terminal's answerback query (for the graphics it has) went out before.
  EXPECT_TRUE(t.Output().ends_with("tavterm: cannot make the signal pipe: Too many open files\r\n"))
      << t.Output();
  ExpectModesRestored(t);
}

// Five descriptors: the signal pipe takes the last two, and the terminal's description cannot
// be read. The line says what ran out, not that the terminal type is unknown; status 1.
TEST(EndE2E, NoRoomForTheTerminalsDescriptionSaysTooManyOpenFiles) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  Terminal t(WithDescriptorLimit("/nonexistent", 5));
  EXPECT_EQ(t.WaitExit(), 1);
  EXPECT_TRUE(t.Output().ends_with(
      "tavterm: too many open files (the terminal's description could not be read)\r\n"))
      << t.Output();
  ExpectModesRestored(t);
}

// Too little address space for the port's receive buffer and reception thread: the fatal screen
// for error 7 (out of memory), Enter, status 1, and the line naming the device and what ran out.
// The limits leave room for the program itself and none for the port in a build without the
// sanitizers (whose run-time reserves far more address space than any limit here).
TEST(EndE2E, NoMemoryForThePortEndsOnTheFatalScreenForError7) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  Simulator sim({"--no-pacing"});
  int fatal = 0;
  for (const int kib : {6000, 9000}) {
    Program p = TavtermOn(sim.Link());
    p.argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\"", p.argv[0]};
    Terminal t(p);
    ASSERT_TRUE(AnswerPortQuestion(t)) << kib << "\n" << t.ScreenText();
    ASSERT_TRUE(t.WaitUntil([&] {
      return t.ScreenText().find("Error Number: 0  - 7 ") != std::string::npos ||
             t.ScreenText().find("TAV ready") != std::string::npos;
    })) << kib
        << "\n"
        << t.ScreenText();
    if (t.ScreenText().find("TAV ready") != std::string::npos) continue;  // room enough
    ++fatal;
    ASSERT_TRUE(t.WaitForText("Please press ---> [RET] <--- drücken, bitte")) << t.ScreenText();
    t.Send("\r");
    EXPECT_EQ(t.WaitExit(), 1) << kib;
    ExpectModesRestored(t);
    EXPECT_TRUE(t.Output().ends_with("tavterm: " + sim.Link() + ": out of memory\r\n"))
        << kib << ": " << t.Output().substr(t.Output().size() > 200 ? t.Output().size() - 200 : 0);
  }
  if (fatal == 0) GTEST_SKIP() << "this build's program does not fit under the limits";
}

// A terminal description of our own, without cursor addressing, in a directory of the test's.
std::string NoCupTerminfo(const std::string& dir) {
  const std::string source = dir + "/nocup.src";
  std::ofstream(source) << "tav-nocup|a screen that cannot place the cursor,\n"
                           "\tam, cols#80, lines#25,\n"
                           "\tbel=^G, clear=\\E[H\\E[2J, cr=\\r, cud1=\\n, ind=\\n,\n";
  const std::string command = "tic -o '" + dir + "/terminfo' '" + source + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 ? dir + "/terminfo" : "";
}

// TERM=dumb, or any terminal description without cup: refused before anything is sent to the
// terminal, with one line on standard error and status 1.
TEST(EndE2E, TerminalWithoutCursorAddressingIsRefused) {
  struct Case {
    const char* term;
    bool ownTerminfo;
  };
  const fs::path dir = fs::temp_directory_path() / ("tav-nocup-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string terminfo = NoCupTerminfo(dir.string());
  for (const Case& c : {Case{"dumb", false}, Case{"tav-nocup", true}}) {
    if (c.ownTerminfo && terminfo.empty()) {
      ADD_FAILURE() << "tic could not compile the test's terminal description";
      continue;
    }
    Program p = TavtermOn("/nonexistent");
    p.env.push_back({"TERM", c.term});
    if (c.ownTerminfo) p.env.push_back({"TERMINFO", terminfo});
    Terminal t(p);
    EXPECT_EQ(t.WaitExit(), 1) << c.term;
    EXPECT_EQ(t.Output(), "tavterm: this terminal (TERM=" + std::string(c.term) +
                              ") cannot place the cursor; tavterm needs one with cursor "
                              "addressing\r\n");
    ExpectModesRestored(t);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tav::e2e
