// tavterm under strain against tavsim: a stream larger than the receive buffer with the log open,
// MiB of binary bytes unpaced into a file and into the log (a full disk is disk_full_e2e_test.cpp),
// the board vanishing in the middle of a receive and of a transmit, ending signals with the log
// open, a second program on the same port, and random bytes from the board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/session_rig.h"
#include "line/posix_serial_port.h"
#include "model/cp437.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kMemory = BoardMemoryAtStart();
// A dump of everything below the system block, 4080 lines of DumpIt's text (about 290 KiB, more
// than the receive buffer holds), sent as fast as the line takes it while a Ctrl-F dialog holds
// the terminal loop, goes into the log whole once the loop runs again; the listing does not.
TEST(ReliabilityE2E, LargeDumpReachesTheLogWholeThoughADialogHoldsTheLoop) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("dump.log");
  r.Dump("0", "65280");
  t.Send("\x06");
  r.Answer("Filespec: ", "*.*");
  const std::string expected = DumpText(0, kMemory);
  ASSERT_GT(expected.size(), PosixSerialPort::kReceiveBufferSize);
  ASSERT_TRUE(t.WaitUntil([&] { return RowStartingWith(t, "FEF0: 00 00") > 0; }, 30000))
      << t.ScreenText();
  EXPECT_EQ(r.File("dump.log"), expected);
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_TRUE(LogLit(t));
}

// Where two byte strings part: their sizes first, then the first differing offset; "" when they
// are equal. Never the bytes themselves, which run to MiB.
std::string Difference(const std::string& got, const std::string& want) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes instead of " + std::to_string(want.size());
  }
  const auto at =
      static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
  if (at == got.size()) return "";
  return "first difference at offset " + std::to_string(at) + ": " +
         std::to_string(static_cast<unsigned char>(got[at])) + " instead of " +
         std::to_string(static_cast<unsigned char>(want[at]));
}

// Takes the program's output for `ms`, whatever it shows meanwhile.
void FollowFor(Terminal& t, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    t.Pump(static_cast<int>(left.count()));
  }
}

// 64 KiB of binary bytes, each value 256 times in a shuffled order, go to the board with Ctrl-T and
// come back whole with Ctrl-R. Then 48 commands typed as one burst have the board send 48 times
// its first 65535 bytes unpaced, about 3 MiB, while a Ctrl-F dialog holds the terminal loop long
// enough for the receive buffer to fill and the line to wait: the log holds every copy whole.
TEST(ReliabilityE2E, MiBOfBinaryBytesReachTheFileAndTheLogWhole) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  std::string data;
  for (int v = 0; v < 256; ++v) data.append(256, static_cast<char>(v));
  std::shuffle(data.begin(), data.end(), std::mt19937(20240601));
  WriteFileBytes(r.Path("rand.bin"), data);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  t.Send("\x14");
  r.Answer("Name of file to read from: ", "rand.bin");
  r.Answer("Enter TAV load start address in decimal: ", "0");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 20000)) << t.ScreenText();
  r.Receive("back.bin", "0", "65536");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 20000)) << t.ScreenText();
  EXPECT_EQ(Difference(r.File("back.bin"), data), "");

  r.OpenLog("stream.log");
  constexpr int kCopies = 48;
  std::string burst;
  for (int i = 0; i < kCopies; ++i) burst += "U0,65535.";
  t.Send(burst);
  t.Send("\x06");
  ASSERT_TRUE(t.WaitForText("Filespec: ")) << t.ScreenText();
  const std::string log = r.Path("stream.log");
  const auto heldAt = fs::file_size(log);
  // Long enough for the board to fill the receive buffer and wait for room; nothing is logged
  // meanwhile.
  FollowFor(t, 3000);
  EXPECT_EQ(fs::file_size(log), heldAt);
  t.Send("*.*\r");

  const std::string copy = data.substr(0, 65535);
  ASSERT_GT(kCopies * copy.size(), 4 * PosixSerialPort::kReceiveBufferSize);
  std::error_code error;
  ASSERT_TRUE(
      t.WaitUntil([&] { return fs::file_size(log, error) >= kCopies * copy.size(); }, 60000))
      << fs::file_size(log, error) << " of " << kCopies * copy.size() << " bytes logged\n"
      << t.ScreenText();
  t.Send("\x03");
  ASSERT_TRUE(t.WaitUntil([&] { return !LogLit(t); })) << t.ScreenText();
  std::string expected;
  for (int i = 0; i < kCopies; ++i) expected += copy;
  EXPECT_EQ(Difference(r.File("stream.log"), expected), "");
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
}

// tavsim goes away while a receive waits for the rest of its bytes: the loss is reported and
// ends the receive with the bytes that came, and once tavsim is back the session works.
TEST(ReliabilityE2E, BoardVanishingMidReceiveIsReportedAndTheSessionGoesOn) {
  SessionRig r({"--no-pacing", "--short", "700", "--banner", "board up\\r\\n"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.Receive("part.bin", "4096", "2048");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with("Rcv PART.BIN  700 / 2048"); }))
      << t.ScreenText();

  ASSERT_EQ(r.sim.Stop(), 0);
  const std::string bar = "Device I/O error - data probably lost";
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, bar); })) << t.ScreenText();
  EXPECT_TRUE(t.RowText(1).find("PART.BIN│Rcv") != std::string::npos) << t.RowText(1);
  t.Send("k");
  // The loss ends the receive, with the count that came.
  const std::string message = "Line lost: 700 of 2048 bytes received into PART.BIN";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow(message); })) << t.ScreenText();
  EXPECT_EQ(RowHolding(t, bar), 0);
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_EQ(r.File("part.bin"), kMemory.substr(4096, 700));

  r.sim.Start();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(10).starts_with("board up"); })) << t.ScreenText();
  r.Receive("again.bin", "4352", "256");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();
  EXPECT_EQ(r.File("again.bin"), kMemory.substr(4352, 256));
}

// tavsim goes away and comes back while the session waits for a key outside the terminal loop:
// the loss's own bar, or a dialog's prompt. Row 25 follows the line all the while: lost, then
// reconnected, without a key.
class LineNoteWhileAKeyIsAwaited : public testing::TestWithParam<bool> {};

TEST_P(LineNoteWhileAKeyIsAwaited, FollowsTheLine) {
  const bool atPrompt = GetParam();
  SessionRig r({"--no-pacing", "--banner", "board up\r\n"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  const std::string bar = "Device I/O error - data probably lost";
  if (atPrompt) {
    t.Send("\x0c");
    ASSERT_TRUE(t.WaitForText("Name of Log-File: ")) << t.ScreenText();
  }
  ASSERT_EQ(r.sim.Stop(), 0);
  auto waiting = [&] {
    return atPrompt ? RowStartingWith(t, "Name of Log-File: ") > 0 && RowHolding(t, bar) == 0
                    : BarShown(t, bar);
  };
  ASSERT_TRUE(t.WaitUntil([&] { return waiting() && t.RowText(25) == PaddedRow(kLineLostNote); }))
      << t.ScreenText();
  r.sim.Start();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow("reconnected"); }, 10000))
      << t.ScreenText();
  EXPECT_TRUE(waiting()) << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); }, 10000)) << t.ScreenText();
  EXPECT_TRUE(waiting()) << t.ScreenText();
  EXPECT_TRUE(t.Running());
}

INSTANTIATE_TEST_SUITE_P(ReliabilityE2E, LineNoteWhileAKeyIsAwaited, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Prompt" : "Bar");
                         });

// The "Xmt" indicator of the status line lit.
bool XmtLit(const Terminal& t) {
  return t.ForegroundRow(1).substr(45, 3) == "000";
}

// tavsim goes away while a transmit of 4 MiB waits for the line: the pseudo-terminal holds only
// some KiB, and tavsim, stopped before the transmit begins, reads none of them, so the transmit's
// write waits until tavsim is killed. The loss is reported once while the transmit runs; after the
// key the rest of the file goes nowhere and the transmit ends, row 25 tells that the line is down,
// and once tavsim is back the session works.
TEST(ReliabilityE2E, BoardVanishingMidTransmitIsReportedOnceAndTheSessionGoesOn) {
  SessionRig r({"--echo", "--no-pacing", "--banner", "board up\\r\\n"});
  Terminal& t = r.t;
  constexpr int kSize = 4 << 20;
  WriteFileBytes(r.Path("big.bin"), std::string(kSize, '\x5a'));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "big.bin");
  ASSERT_TRUE(t.WaitForText("Enter TAV load start address in decimal: ")) << t.ScreenText();
  r.sim.Pause();
  t.Send("0\r");
  const std::string total = std::to_string(kSize);
  auto noteShown = [&] {
    const std::string note = t.RowText(25);
    return note.starts_with("Xmt BIG.BIN  ") &&
           note.find(" / " + total + " bytes") != std::string::npos;
  };
  // The window is cleared as the pieces begin; the lit "Xmt" and the note show them going.
  ASSERT_TRUE(t.WaitUntil([&] { return XmtLit(t) && noteShown(); })) << t.ScreenText();

  r.sim.Kill();
  const std::string bar = "Device I/O error - data probably lost";
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, bar); })) << t.ScreenText();
  EXPECT_TRUE(t.RowText(1).find("BIG.BIN│Rcv│Xmt") != std::string::npos) << t.RowText(1);
  EXPECT_TRUE(XmtLit(t)) << t.ForegroundRow(1);
  EXPECT_TRUE(noteShown()) << t.RowText(25);
  t.Send("k");
  // Neither a bar for each piece left nor a transmit that never ends. With the transmit's note
  // gone, row 25 tells that the line is still down.
  const std::string lost = PaddedRow(kLineLostNote);
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        return t.RowText(1) == IdleStatusLine() && HelpBoxShown(t) && RowHolding(t, bar) == 0 &&
               t.RowText(25) == lost;
      },
      10000))
      << t.ScreenText();
  EXPECT_FALSE(XmtLit(t));
  // The transfer ended at the loss, with what had gone onto the line by then.
  const int said = RowStartingWith(t, "Line lost: ");
  ASSERT_GT(said, 0) << t.ScreenText();
  EXPECT_NE(t.RowText(said).find(" of " + total + " bytes of BIG.BIN sent"), std::string::npos)
      << t.RowText(said);

  r.sim.Start();
  ASSERT_TRUE(t.WaitUntil([&] { return RowStartingWith(t, "board up") > 0; })) << t.ScreenText();
  EXPECT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow("reconnected"); }))
      << t.RowText(25);
  const int banner = RowStartingWith(t, "board up");
  t.Send("a");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(banner + 1) == PaddedRow("aa"); }))
      << t.ScreenText();
  EXPECT_EQ(RowHolding(t, bar), 0);
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
}

// The highest address below `below` of a dump line on the screen that shows all 16 bytes in
// hex, or -1.
int LastDumpAddress(const Terminal& t, int below) {
  int last = -1;
  for (int row = 9; row <= 24; ++row) {
    const std::string text = t.RowText(row);
    if (text[4] != ':' || !std::isxdigit(static_cast<unsigned char>(text[52]))) continue;
    const int address = static_cast<int>(std::strtol(text.substr(0, 4).c_str(), nullptr, 16));
    if (address < below) last = std::max(last, address);
  }
  return last;
}

// An ending signal while the board streams into the log at the line's pace: the program ends
// with 128 + the signal and gives the terminal back; the log holds what came before the stream,
// and of the stream an unbroken first part with every line that was shown.
class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsTheProgramWithTheLogWhole) {
  SessionRig r({});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("signal.log");
  r.Dump("4096", "32");
  ASSERT_TRUE(t.WaitUntil([&] { return RowStartingWith(t, "1010: ") > 0; })) << t.ScreenText();
  const std::string first = DumpText(4096, kMemory.substr(4096, 32));
  EXPECT_EQ(r.File("signal.log"), first);

  // 64 lines, about 5 seconds on the line; the signal comes after the first few.
  r.Dump("0", "1024");
  const std::string stream = DumpText(0, kMemory.substr(0, 1024));
  int last = -1;
  ASSERT_TRUE(t.WaitUntil([&] { return (last = LastDumpAddress(t, 1024)) >= 128; }))
      << t.ScreenText();
  t.Signal(GetParam());
  EXPECT_EQ(t.WaitExit(), 128 + GetParam());
  ExpectModesRestored(t);

  const std::string log = r.File("signal.log");
  ASSERT_TRUE(log.starts_with(first));
  const std::string rest = log.substr(first.size());
  EXPECT_EQ(rest, stream.substr(0, rest.size()));

  EXPECT_GE(rest.size(), static_cast<size_t>(last / 16) * 73 + 53) << "a line shown is not logged";
}

INSTANTIATE_TEST_SUITE_P(ReliabilityE2E, EndingSignal,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM   ? "Term"
                                              : info.param == SIGHUP  ? "Hangup"
                                              : info.param == SIGQUIT ? "Quit"
                                                                      : "User1");
                         });

// The port is locked while the first program has it: a second one gets the fatal screen for
// code 68, and the first goes on.
TEST(ReliabilityE2E, SecondProgramOnTheSamePortGetsTheFatalScreen) {
  Simulator sim({"--echo", "--no-pacing"});
  Terminal first(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(first)) << first.ScreenText();

  Terminal second(TavtermOn(sim.Link()));
  ASSERT_TRUE(AnswerPortQuestion(second)) << second.ScreenText();
  ASSERT_TRUE(second.WaitForText("Error Number: 0  - 68")) << second.ScreenText();
  EXPECT_EQ(second.RowText(4), PaddedRow("device unavailable / Peripheriegerät nicht verfügbar"));
  ASSERT_TRUE(second.WaitForText("Please press ---> [RET] <--- drücken, bitte"))
      << second.ScreenText();
  second.Send("\r");
  const int status = second.WaitExit();
  EXPECT_GT(status, 0);
  EXPECT_LT(status, 128);
  ExpectModesRestored(second);

  first.Send("a");
  ASSERT_TRUE(first.WaitUntil([&] { return first.RowText(11).starts_with("aa"); }))
      << first.ScreenText();
}

// Every glyph the screen can show for a received byte.
std::set<char32_t> ReceivedGlyphs() {
  std::set<char32_t> glyphs = {U' '};
  for (int b = 0; b < 256; ++b) glyphs.insert(cp437::Glyph(static_cast<uint8_t>(b)));
  return glyphs;
}

// 4 KiB of random bytes, every value among them, after the start-up: the program runs on, the
// status line and help box stand, every cell of the terminal area holds a glyph in 7 on 0, and
// what is typed afterwards comes back.
TEST(ReliabilityE2E, RandomBytesFromTheBoardLeaveTheScreenSane) {
  Simulator sim({"--echo", "--no-pacing", "--banner", "RND:", "--banner-delay-ms", "2000",
                 "--random-bytes", "4096"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  ASSERT_EQ(t.RowText(9), CentredRow("TAV ready. Responded 'H' with [TAV-BIOS 2.0 ready♪◙]"));
  // Once anything of the greeting shows, all of it is queued ahead of the echo of what is typed.
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11) != Blank(80); })) << t.ScreenText();
  t.Send("xyz");
  // The board's echo of them in 7, just before the cursor, after everything it sent first.
  ASSERT_TRUE(t.WaitUntil([&] {
    const auto [row, col] = t.Cursor();
    for (int i = 0; i < 3; ++i) {
      const int c = col - 3 + i;
      if (c < 1 || t.Char(row, c) != U"xyz"[i] || t.Foreground(row, c) != 7) return false;
    }
    return true;
  })) << t.ScreenText();
  EXPECT_TRUE(t.Running());

  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_TRUE(HelpBoxShown(t)) << t.ScreenText();
  EXPECT_EQ(t.RowText(25), Blank(80));
  const std::set<char32_t> glyphs = ReceivedGlyphs();
  for (int row = 9; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const char32_t c = t.Char(row, col) == 0 ? U' ' : t.Char(row, col);
      EXPECT_TRUE(glyphs.count(c))
          << row << "," << col << " U+" << std::hex << static_cast<uint32_t>(c);
      // Received text in 7, the local echo of the typed keys in 3, all on black.
      const int fg = t.Foreground(row, col);
      EXPECT_TRUE(fg == 7 || fg == 3) << row << "," << col << ": " << fg;
    }
    EXPECT_EQ(t.BackgroundRow(row), std::string(80, '0')) << row;
  }
}

}  // namespace
}  // namespace tav::e2e
