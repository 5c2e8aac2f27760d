// Ctrl-L and Ctrl-C: opening, reopening and closing the session log, and what the terminal
// loop's log write puts into it.
#include <gtest/gtest.h>

#include "disk/commands.h"
#include "disk/disk_rig.h"
#include "ports/failure_codes.h"
#include "session/board_output.h"

namespace tav {
namespace {

using test::DiskRig;
using test::Exists;
using test::ReadFile;

// The "Log" indicator, columns 50-52: black on cyan when lit, grey on cyan when not.
constexpr uint8_t kLogLit = 0x30;
constexpr uint8_t kLogUnlit = 0x37;

bool Lit(const Session& s, uint8_t attr) {
  for (int col = 50; col <= 52; ++col)
    if (s.screen.At(1, col).attr != attr) return false;
  return s.screen.RowText(1).find("│Log│") != std::string::npos;
}

// The window at the moment of the one-second pause after the open.
void RowsAtPause(DiskRig& d, std::vector<std::string>* rows) {
  d.rig.clock.onPause = [&d, rows](double) {
    for (int r = 2; r <= 6; ++r) rows->push_back(d.s().screen.RowText(r).substr(0, 30));
  };
}

TEST(SessionLog, OpensTheLogUnderTheNameAsTypedAndLightsTheIndicator) {
  DiskRig d;
  std::vector<std::string> rows;
  RowsAtPause(d, &rows);
  d.rig.keyboard.Type("s.log\r");
  d.s().keyText = "\x0C";
  const bool toBoard = SessionLogCommand(d.s());

  const std::string blank(30, ' ');
  EXPECT_EQ(rows, (std::vector<std::string>{blank, "> Closed: " + std::string(20, ' '),
                                            "Name of Log-File: s.log       ",
                                            "Log open S.LOG" + std::string(16, ' '), blank}));
  EXPECT_EQ(d.rig.clock.pauses, std::vector<double>{1});
  EXPECT_TRUE(Exists("s.log"));
  EXPECT_FALSE(Exists("S.LOG"));
  EXPECT_EQ(d.s().logFileName, "S.LOG");
  EXPECT_EQ(d.s().flag(kLogOpen), 1);
  EXPECT_FALSE(toBoard);
  EXPECT_TRUE(Lit(d.s(), kLogLit));
  EXPECT_EQ(d.s().screen.RowText(3), std::string(80, ' '));
  EXPECT_EQ(d.rig.display.beeps, 0);
}

TEST(SessionLog, ReceivedBytesAreLoggedUnchangedWithDistantEchoOnOrOff) {
  for (int16_t echo : {1, 0}) {
    DiskRig d;
    d.rig.keyboard.Type("s.log\r");
    SessionLogCommand(d.s());
    d.s().flag(kDistantEcho) = echo;
    LogReceivedChunk(d.s(), "OK\r\n");
    EXPECT_EQ(ReadFile("s.log"), "\x4F\x4B\x0D\x0A") << echo;
  }
}

TEST(SessionLog, NothingIsWrittenWhileNoLogIsOpen) {
  DiskRig d;
  LogReceivedChunk(d.s(), "lost");
  EXPECT_TRUE(d.sink.codes.empty());
}

TEST(SessionLog, CtrlLAgainWithTheSameNameAppendsAndNamesTheClosedLog) {
  DiskRig d;
  d.rig.keyboard.Type("s.log\r");
  SessionLogCommand(d.s());
  LogReceivedChunk(d.s(), "abc");

  std::vector<std::string> rows;
  RowsAtPause(d, &rows);
  d.rig.keyboard.Type("s.log\r");
  SessionLogCommand(d.s());
  LogReceivedChunk(d.s(), "def");
  EXPECT_EQ(rows.at(1), "> Closed: S.LOG               ");
  EXPECT_EQ(ReadFile("s.log"), "abcdef");
}

TEST(SessionLog, AnEndOfFileMarkStaysAndTheNextTextFollowsIt) {
  DiskRig d;
  test::WriteFile("old.log", "before\x1A");
  d.rig.keyboard.Type("old.log\r");
  SessionLogCommand(d.s());
  LogReceivedChunk(d.s(), "after");
  EXPECT_EQ(ReadFile("old.log"),
            "before\x1A"
            "after");
}

TEST(SessionLog, AnEmptyNameIsAnIllegalFileNameAndLeavesNoLogOpen) {
  DiskRig d;
  d.rig.keyboard.Type("\r");
  SessionLogCommand(d.s());
  EXPECT_EQ(d.sink.codes, std::vector<int>{kBadFileName});
  EXPECT_EQ(d.s().lastFileError, 0);
  EXPECT_EQ(d.s().flag(kLogOpen), 0);
  EXPECT_EQ(d.s().logFileName, "");
  EXPECT_TRUE(Lit(d.s(), kLogUnlit));
  EXPECT_EQ(d.rig.display.beeps, 1);
  EXPECT_TRUE(d.rig.clock.pauses.empty());
  EXPECT_EQ(d.s().screen.RowText(3), std::string(80, ' '));
}

// Files whose log refuses every write after the first, as a disk that has just filled up.
class FillingFiles : public PosixFiles {
 public:
  bool Write(int channel, std::string_view bytes) override {
    if (channel == kLogChannel && ++logWrites > 1) {
      sink->HandleFailure(kDiskFull);
      return false;
    }
    return PosixFiles::Write(channel, bytes);
  }
  FailureSink* sink = nullptr;
  int logWrites = 0;
};

// The first refused write shows its bar and closes the log; the status line and a message on
// the cleared window tell of it, and the board's further output raises nothing.
TEST(SessionLog, TheFirstFailingWriteClosesTheLogAndTellsWhatItHolds) {
  auto filling = std::make_unique<FillingFiles>();
  FillingFiles* files = filling.get();
  DiskRig d(std::move(filling));
  files->sink = &d.sink;
  d.rig.keyboard.Type("s.log\r");
  SessionLogCommand(d.s());
  d.s().lastFileError = 53;  // from an earlier listing; kept when the write goes well
  LogReceivedChunk(d.s(), "one");
  EXPECT_EQ(d.s().lastFileError, 53);
  LogReceivedChunk(d.s(), "two");
  LogReceivedChunk(d.s(), "three");

  EXPECT_EQ(d.sink.codes, std::vector<int>{kDiskFull});
  EXPECT_EQ(ReadFile("s.log"), "one");
  EXPECT_EQ(d.s().flag(kLogOpen), 0);
  EXPECT_EQ(d.s().logFileName, "");
  EXPECT_FALSE(d.files().IsOpen(kLogChannel));
  EXPECT_TRUE(Lit(d.s(), kLogUnlit));
  const std::string message = "Log closed after a failed write: S.LOG holds 3 bytes";
  const int top = d.s().screen.WindowTop();
  EXPECT_EQ(d.s().screen.RowText(top), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(d.s().screen.At(top, 1).attr, 0x0C);
  EXPECT_EQ(d.s().screen.Row(), top + 1);
}

TEST(CloseLog, ClosesTheLogAndKeepsTheKeyForTheBoard) {
  DiskRig d;
  d.rig.keyboard.Type("s.log\r");
  SessionLogCommand(d.s());
  LogReceivedChunk(d.s(), "kept");
  d.s().screen.Print("some text");
  d.s().keyText = "\x03";
  EXPECT_TRUE(CloseLogCommand(d.s()));  // the key goes to the board
  LogReceivedChunk(d.s(), "not logged");

  EXPECT_EQ(ReadFile("s.log"), "kept");
  EXPECT_EQ(d.s().keyText, "\x03");
  EXPECT_EQ(d.s().flag(kLogOpen), 0);
  EXPECT_EQ(d.s().logFileName, "");
  EXPECT_TRUE(Lit(d.s(), kLogUnlit));
  EXPECT_EQ(d.s().screen.RowText(2), std::string(80, ' '));
  EXPECT_EQ(d.s().screen.Row(), 2);
  EXPECT_EQ(d.s().screen.Col(), 1);
}

TEST(CloseLog, WithNoLogOnlyRedrawsAndClears) {
  DiskRig d;
  d.s().transferFileName = "MEM.BIN";
  d.s().screen.Print("some text");
  d.s().keyText = "\x03";
  EXPECT_TRUE(CloseLogCommand(d.s()));  // the key goes to the board
  EXPECT_TRUE(d.sink.codes.empty());
  EXPECT_EQ(d.s().keyText, "\x03");
  EXPECT_NE(d.s().screen.RowText(1).find("│     MEM.BIN│"), std::string::npos);
  EXPECT_EQ(d.s().screen.RowText(2), std::string(80, ' '));
  EXPECT_EQ(d.rig.display.beeps, 0);
}

}  // namespace
}  // namespace tav
