// Ctrl-R: the "U" command, the file of exactly what the board sent, the status line while the
// bytes come in, the progress note, the abort keys and the failures on the way.
#include <gtest/gtest.h>

#include "disk/commands.h"
#include "disk/disk_rig.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

using test::DiskRig;
using test::Exists;
using test::Pattern;
using test::ReadFile;

TEST(ReceiveToDisk, SendsTheUploadCommandAndWritesExactlyWhatArrives) {
  DiskRig d;
  d.rig.keyboard.Type("mem.bin\r512\r256\r");
  d.rig.port.Answer("U512,256.", Pattern(256));
  ReceiveToDiskKey(d.s());

  EXPECT_EQ(d.rig.port.writes, std::vector<std::string>{"U512,256."});
  EXPECT_EQ(ReadFile("mem.bin"), Pattern(256));
  EXPECT_FALSE(Exists("MEM.BIN"));  // created under the name as typed
  EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
  EXPECT_TRUE(d.sink.codes.empty());
  EXPECT_EQ(d.s().sessionFlags, (std::array<int16_t, 8>{1, 0, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(d.s().transferFileName, "");
  EXPECT_EQ(d.s().keyText, "");
  EXPECT_EQ(d.rig.display.beeps, 1);
  EXPECT_EQ(d.s().screen.RowText(2), std::string(80, ' '));  // the window is cleared
  EXPECT_NE(d.s().screen.RowText(1).find("│            │Rcv"), std::string::npos);
}

TEST(ReceiveToDisk, WhileBytesArriveTheStatusLineShowsTheUpperCasedNameAndTheNoteTheProgress) {
  DiskRig d;
  d.rig.keyboard.Type("mem.bin\r0\r1920\r");
  std::string statusRow, statusColours, window;
  d.FeedOverTime({Pattern(960), Pattern(960)});
  auto feed = d.rig.keyboard.onIdle;
  d.rig.keyboard.onIdle = [&] {
    if (statusRow.empty()) {
      statusRow = d.s().screen.RowText(1);
      statusColours = d.s().screen.RowAttributes(1);
      window = d.s().screen.RowText(6);
    }
    feed();
  };
  ReceiveToDiskKey(d.s());

  EXPECT_NE(statusRow.find("│     MEM.BIN│"), std::string::npos);
  EXPECT_EQ(statusColours, "1-45:0/3 46-48:7/3 49-49:0/3 50-52:7/3 53-67:0/3 68-71:7/3 72-80:0/3");
  EXPECT_EQ(window.substr(0, 20), "U0,1920.  wait ...  ");
  EXPECT_EQ(ReadFile("mem.bin"), Pattern(960) + Pattern(960));
  EXPECT_EQ(d.rig.display.notes, (std::vector<std::string>{
                                     "Rcv MEM.BIN  0 / 1920 bytes  0 B/s",
                                     "Rcv MEM.BIN  960 / 1920 bytes  960 B/s",
                                     "Rcv MEM.BIN  1920 / 1920 bytes  960 B/s",
                                     "",
                                 }));
}

TEST(ReceiveToDisk, WaitingBytesComeFirstAndMoreThanRequestedIsKept) {
  DiskRig d;
  d.rig.port.incoming = "AB";  // board output the terminal loop had not taken yet
  d.rig.port.Answer("U0,4.", "CDEFGH");
  d.rig.keyboard.Type("x.bin\r0\r4\r");
  ReceiveToDiskKey(d.s());
  EXPECT_EQ(ReadFile("x.bin"), "ABCDEFGH");
}

TEST(ReceiveToDisk, CountTextIsSentAsTypedAndReadRounded) {
  DiskRig d;
  d.rig.keyboard.Type("x.bin\r512\r256.7\r");
  d.rig.port.Answer("U512,256.7.", Pattern(256));
  d.FeedOverTime({"!"});  // the 257th byte comes later: 256.7 asks for 257
  ReceiveToDiskKey(d.s());
  EXPECT_EQ(d.rig.port.sent, "U512,256.7.");
  EXPECT_EQ(ReadFile("x.bin"), Pattern(256) + "!");
}

TEST(ReceiveToDisk, NoCountCreatesAnEmptyFileAndLeavesTheAnswerWaiting) {
  DiskRig d;
  test::WriteFile("x.bin", "old");
  d.rig.keyboard.Type("x.bin\r512\r\r");
  d.rig.port.Answer("U512,.", "?");
  ReceiveToDiskKey(d.s());
  EXPECT_EQ(d.rig.port.sent, "U512,.");
  EXPECT_TRUE(Exists("x.bin"));
  EXPECT_EQ(ReadFile("x.bin"), "");
  EXPECT_EQ(d.rig.port.incoming, "?");
}

TEST(ReceiveToDisk, EscapeOrCtrlQEndsAShortReceiveAndKeepsTheBytes) {
  for (const std::string key : {"\x1B", "\x11"}) {
    DiskRig d;
    d.rig.keyboard.Type("mem.bin\r0\r4096\r");
    d.rig.port.Answer("U0,4096.", Pattern(1000));
    d.FeedOverTime({Pattern(200)});
    auto feed = d.rig.keyboard.onIdle;
    d.rig.keyboard.onIdle = [&, calls = 0]() mutable {
      if (++calls == 1) return feed();
      d.rig.keyboard.Press(key);
    };
    ReceiveToDiskKey(d.s());

    EXPECT_EQ(ReadFile("mem.bin"), Pattern(1000) + Pattern(200));
    EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
    EXPECT_EQ(d.s().screen.RowText(2).substr(0, 57),
              "Receive aborted: 1200 of 4096 bytes received into MEM.BIN");
    EXPECT_EQ(d.s().screen.RowAttributes(2).substr(0, 10), "1-57:12/0 ");
    EXPECT_EQ(d.s().screen.Row(), 3);
    EXPECT_EQ(d.s().screen.Attribute(), 0x07);
    EXPECT_EQ(d.s().sessionFlags, (std::array<int16_t, 8>{1, 0, 1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(d.rig.display.notes.back(), "");
    EXPECT_TRUE(d.rig.port.writes.size() == 1);  // the abort key is not sent to the board
  }
}

TEST(ReceiveToDisk, AnOpenThatFailsGivesUpBeforeAnythingIsSent) {
  struct Case {
    const char* typed;
    int code;
  };
  for (const Case c :
       {Case{"", kBadFileName}, Case{"a*.bin", kBadFileName}, Case{"nodir/x.bin", kPathNotFound}}) {
    DiskRig d;
    d.rig.keyboard.Type(std::string(c.typed) + "\r");
    ReceiveToDiskKey(d.s());
    EXPECT_EQ(d.sink.codes, std::vector<int>{c.code}) << c.typed;
    EXPECT_EQ(d.s().lastFileError, 0);
    EXPECT_TRUE(d.rig.port.writes.empty());
    EXPECT_EQ(d.s().sessionFlags, (std::array<int16_t, 8>{1, 0, 1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(d.s().transferFileName, "");
    EXPECT_EQ(d.s().screen.RowAttributes(1).substr(0, 19), "1-41:0/3 42-44:7/3 ");  // Rcv unlit
    EXPECT_EQ(d.rig.display.beeps, 1);
    EXPECT_TRUE(d.rig.keyboard.keys.empty());  // no address or count was asked
  }
}

TEST(ReceiveToDisk, EveryWriteToAFullDiskIsReportedAndTheTransferGoesOnToItsEnd) {
  if (!Exists("/dev/full")) GTEST_SKIP();
  DiskRig d;
  d.rig.keyboard.Type("/dev/full\r0\r300\r");
  d.rig.port.Answer("U0,300.", Pattern(100));
  d.FeedOverTime({Pattern(100), Pattern(100)});
  ReceiveToDiskKey(d.s());
  EXPECT_EQ(d.sink.codes, (std::vector<int>{kDiskFull, kDiskFull, kDiskFull}));
  EXPECT_EQ(d.s().sessionFlags[kReceiving], 0);
  EXPECT_EQ(d.s().sessionFlags[kDiskBusy], 0);
  EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
}

}  // namespace
}  // namespace tav
