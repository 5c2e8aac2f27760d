// The shapes of the board's replies against a scripted tavsim: board output waiting when a query
// key is pressed, a silent, a short and a long block, an upload longer than asked for, a file
// that shrinks while it is sent, and the final note of a whole transfer on row 25.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

const std::string kMemory = BoardMemoryAtStart();
const std::string kReceiveError = "Receive Error: Display Table/Graph";

// Ctrl-D with the start address typed.
void TableKey(SessionRig& r, const std::string& address) {
  r.t.Send("\x04");
  r.Answer("Start address: ", address);
}

// The table view of `address` is up, its first row as the board's memory has it.
bool TableOf(const Terminal& t, int address) {
  if (t.RowText(3).find(std::to_string(address) + " - Table Display") == std::string::npos)
    return false;
  std::string first;
  for (int c = 0; c < 16; ++c) {
    const std::string v = std::to_string(static_cast<unsigned char>(kMemory[address + c]));
    first += std::string((c == 0 ? 4 : 5) - v.size(), ' ') + v;
  }
  return t.RowText(5) == PaddedRow(first);
}

// Waits for the log to hold `size` bytes; its bytes.
std::string LogOf(SessionRig& r, const std::string& name, size_t size) {
  r.t.WaitUntil([&] { return r.File(name).size() >= size; }, 10000);
  return r.File(name);
}

// Typed text and what the board says to it wait at the port when Ctrl-S comes (all in one burst
// of keys): both reach the screen and the log whole, and the system block's fields are right.
TEST(RepliesE2E, OutputWaitingAtAQueryKeyIsBoardOutputAndTheFieldsAreRight) {
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("s.log");
  t.Send("Hello\x13");  // "H" makes the board answer with its banner; "ello" comes back as echo
  ASSERT_TRUE(t.WaitForText("spare5   0    spare6   0    spare7   0")) << t.ScreenText();
  const int sysVar = RowStartingWith(t, "SysVar 65280");
  ASSERT_GT(sysVar, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(sysVar),
            PaddedRow("SysVar 65280  MCFAdr 10240  IMode1     1  NMIVec   102  ILoopV 10304"));
  EXPECT_EQ(t.RowText(sysVar - 1), PaddedRow("ello"));
  EXPECT_EQ(t.RowText(sysVar - 2), PaddedRow("HelloTAV-BIOS 2.0 ready"));
  EXPECT_EQ(LogOf(r, "s.log", 24), "TAV-BIOS 2.0 ready\r\nello");
}

// The echo of typed keys waits while the Ctrl-D dialog holds the loop: it is shown and logged,
// and the tables hold the block from the typed address.
TEST(RepliesE2E, EchoWaitingThroughTheBlockDialogIsBoardOutput) {
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("d.log");
  t.Send("abc\x04");
  r.Answer("Start address: ", "4096");
  ASSERT_TRUE(t.WaitUntil([&] { return TableOf(t, 4096); })) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return TableOf(t, 4352); })) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); })) << t.ScreenText();
  EXPECT_EQ(LogOf(r, "d.log", 3), "abc");
}

// Ctrl-D against replies of every shape: only a whole block makes tables; of a longer one the
// block is the first 512 bytes and the rest is board output in the terminal area and the log.
struct Shape {
  const char* name;
  std::vector<std::string> options;
  int address;
  bool goodFetchFirst;  // a whole block first, then the shape
  bool table;
};
const Shape kShapes[] = {
    {"whole", {}, 4096, false, true},
    {"silent after a good fetch",
     {"--reply", "U4096,512.=512", "--reply", "U4096,512.=silent"},
     4096,
     true,
     false},
    {"511 bytes", {"--reply", "U4096,512.=511"}, 4096, false, false},
    {"513 bytes", {"--reply", "U1536,512.=513"}, 1536, false, true},
};

void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.name;
}

class BlockReplies : public testing::TestWithParam<Shape> {};

TEST_P(BlockReplies, OnlyAWholeBlockIsShown) {
  const Shape& c = GetParam();
  std::vector<std::string> options = {"--no-pacing"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  SessionRig r(options);
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("b.log");
  if (c.goodFetchFirst) {
    TableKey(r, std::to_string(c.address));
    ASSERT_TRUE(t.WaitUntil([&] { return TableOf(t, c.address); })) << t.ScreenText();
    t.Send("xx");
    ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); })) << t.ScreenText();
  }
  TableKey(r, std::to_string(c.address));
  if (!c.table) {
    ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, kReceiveError) > 0; })) << t.ScreenText();
    t.Pump(300);
    EXPECT_TRUE(HelpBoxShown(t)) << "no table was drawn\n" << t.ScreenText();
    EXPECT_EQ(t.RowText(RowHolding(t, kReceiveError) - 1), PaddedRow("Start address: 4096"));
    EXPECT_EQ(r.File("b.log"), "");
    return;
  }
  ASSERT_TRUE(t.WaitUntil([&] { return TableOf(t, c.address); })) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return TableOf(t, c.address + 256); })) << t.ScreenText();
  if (c.address == 1536) {
    // The high half is the block's second 256 bytes, zeros up to 2047: not the last 256 of
    // the 513, which would end with the "T" at 2048.
    std::string zeros = "   0";
    for (int i = 1; i < 16; ++i) zeros += "    0";
    EXPECT_EQ(t.RowText(20), PaddedRow(zeros));
  }
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return HelpBoxShown(t); })) << t.ScreenText();
  t.Pump(200);
  const std::string beyond = c.address == 1536 ? "T" : "";
  EXPECT_EQ(t.RowText(9), PaddedRow(beyond));
  EXPECT_EQ(LogOf(r, "b.log", beyond.size()), beyond);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlockReplies, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// A typed address that is no plain number is refused before anything is sent; the session goes
// on.
TEST(RepliesE2E, AnInfiniteAddressIsRefused) {
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x07");
  r.Answer("Start address: ", "1e308");
  ASSERT_TRUE(t.WaitForText("Start address out of range: 1e308")) << t.ScreenText();
  const int row = RowHolding(t, "Start address out of range: 1e308");
  t.Send("a");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(row + 1) == PaddedRow("aa"); })) << t.ScreenText();
}

// Ctrl-R of 1000 bytes from a board that sends 6000: the file holds the 1000 as board memory
// has them, and the other 5000 are board output, in the log.
TEST(RepliesE2E, AnUploadLongerThanAskedForFillsTheFileToTheCountAndTheRestIsLogged) {
  SessionRig r({"--no-pacing", "--reply", "U0,1000.=6000"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("u.log");
  r.Receive("mem.bin", "0", "1000");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with("Rcv MEM.BIN  1000 / 1000"); }))
      << t.ScreenText();
  EXPECT_EQ(LogOf(r, "u.log", 5000), kMemory.substr(1000, 5000));
  EXPECT_EQ(r.File("mem.bin"), kMemory.substr(0, 1000));
}

// A file cut short while it is sent: the board still gets the count the command announced, made
// up with zeros, so it leaves its download and the keys typed afterwards reach the terminal.
TEST(RepliesE2E, AFileTruncatedWhileItIsSentIsMadeUpAndTheBoardListensAgain) {
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  constexpr int kSize = 1 << 20;
  WriteFileBytes(r.Path("big.bin"), std::string(kSize, '\x5a'));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "big.bin");
  ASSERT_TRUE(t.WaitForText("Enter TAV load start address in decimal: ")) << t.ScreenText();
  r.sim.Pause();  // the line fills up and the transmit waits for it
  t.Send("0\r");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with("Xmt BIG.BIN  "); }))
      << t.ScreenText();
  std::filesystem::resize_file(r.Path("big.bin"), kSize / 2);
  r.sim.Resume();
  const std::string message = std::to_string(kSize / 2) + " of the " + std::to_string(kSize) +
                              " bytes of BIG.BIN could not be read and were sent as 0";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow(message); }, 20000))
      << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(9).substr(0, message.size()), std::string(message.size(), 'c'));
  t.Send("abc");  // typed at once: all three are sent and shown before their echo
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(10) == PaddedRow("abcabc"); })) << t.ScreenText();
}

// After a whole Ctrl-R its final figures stay on row 25 for a few seconds, then the row is blank
// again; the next command key takes them away at once.
TEST(RepliesE2E, TheFinalNoteOfAWholeReceiveStaysAWhileOrUntilTheNextCommandKey) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  const std::string note = "Rcv MEM.BIN  256 / 256 bytes  ";
  auto noteShown = [&] {
    const std::string row = t.RowText(25);
    return row.starts_with(note) && row.find(" s ") != std::string::npos;
  };
  r.Receive("mem.bin", "2048", "256");
  ASSERT_TRUE(t.WaitUntil(noteShown)) << t.ScreenText();
  EXPECT_TRUE(t.RowText(25).find(" B/s") == std::string::npos) << t.RowText(25);
  EXPECT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); }, 10000)) << t.RowText(25);
  EXPECT_EQ(r.File("mem.bin"), kMemory.substr(2048, 256));

  r.Receive("mem.bin", "2048", "256");
  ASSERT_TRUE(t.WaitUntil(noteShown)) << t.ScreenText();
  const auto seen = std::chrono::steady_clock::now();
  t.Send("\x04");  // the dialog holds the loop: only the key can take the note away now
  ASSERT_TRUE(t.WaitForText("Start address: ")) << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); })) << t.RowText(25);
  if (std::chrono::steady_clock::now() - seen > std::chrono::milliseconds(2500)) {
    GTEST_SKIP() << "too slow to tell the key from the note's own time";
  }
}

}  // namespace
}  // namespace tav::e2e
