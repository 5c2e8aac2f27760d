// Ctrl-R: the "U" command, the file of exactly what the board sent, the status line while the
// bytes come in, the progress note, the abort keys and the failures on the way.
#include <gtest/gtest.h>

#include "disk/commands.h"
#include "disk/disk_rig.h"
#include "disk/transfer_progress.h"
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
  const bool toBoard = ReceiveToDiskCommand(d.s());

  EXPECT_EQ(d.rig.port.writes, std::vector<std::string>{"U512,256."});
  EXPECT_EQ(ReadFile("mem.bin"), Pattern(256));
  EXPECT_FALSE(Exists("MEM.BIN"));  // created under the name as typed
  EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
  EXPECT_TRUE(d.sink.codes.empty());
  EXPECT_EQ(test::Flags(d.s()), (std::array<int16_t, kFlagCount>{0, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(d.s().transferFileName, "");
  EXPECT_FALSE(toBoard);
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
  ReceiveToDiskCommand(d.s());

  EXPECT_NE(statusRow.find("│     MEM.BIN│"), std::string::npos);
  EXPECT_EQ(statusColours, "1-45:0/3 46-48:7/3 49-49:0/3 50-52:7/3 53-67:0/3 68-71:7/3 72-80:0/3");
  EXPECT_EQ(window.substr(0, 20), "U0,1920.  wait ...  ");
  EXPECT_EQ(ReadFile("mem.bin"), Pattern(960) + Pattern(960));
  EXPECT_EQ(d.rig.display.notes, (std::vector<std::string>{
                                     "Rcv MEM.BIN  0 / 1920 bytes  0 B/s",
                                     "Rcv MEM.BIN  960 / 1920 bytes  960 B/s",
                                     "Rcv MEM.BIN  1920 / 1920 bytes  960 B/s",
                                     "Rcv MEM.BIN  1920 / 1920 bytes  2.0 s",
                                 }));
  EXPECT_EQ(d.s().loop.noteClearAt, 2.0 + kFinalNoteSeconds);
}

// Board output waiting before the command and what comes past the requested count go the
// terminal's way: shown (the waiting bytes only while distant echo was on before the key) and
// logged; the file holds exactly the count.
TEST(ReceiveToDisk, OnlyTheRequestedCountGoesIntoTheFileTheRestIsBoardOutput) {
  for (const bool distantEcho : {true, false}) {
    SCOPED_TRACE(distantEcho);
    DiskRig d;
    d.files().OpenForAppend(kLogChannel, "log.txt");
    d.s().flag(kLogOpen) = 1;
    d.s().flag(kDistantEcho) = distantEcho;
    d.rig.port.incoming = "AB";  // board output the terminal loop had not taken yet
    d.rig.port.Answer("U0,4.", "CDEFGH");
    d.rig.keyboard.Type("x.bin\r0\r4\r");
    ReceiveToDiskCommand(d.s());
    EXPECT_EQ(ReadFile("x.bin"), "CDEF");
    d.files().Close(kLogChannel);
    EXPECT_EQ(ReadFile("log.txt"), "ABGH");
    EXPECT_EQ(d.s().screen.RowText(2), test::Pad(distantEcho ? "GH" : ""));
    EXPECT_EQ(d.s().flag(kDistantEcho), distantEcho);
  }
}

// With distant echo on before the key, board output is shown where the loop would have shown
// it: what waited at the key above the dialog, what came during the dialog above the command.
TEST(ReceiveToDisk, BoardOutputBeforeTheCommandIsShownAboveTheDialogAndTheCommand) {
  DiskRig d;
  d.rig.port.incoming = "AB";
  d.rig.port.Answer("U0,4.", "EF");
  std::vector<std::string> rows;
  d.rig.keyboard.onIdle = [&, calls = 0]() mutable {
    if (++calls == 1) {
      d.rig.port.incoming += "CD";  // arrives while the name is typed
      d.rig.keyboard.Type("x.bin\r0\r4\r");
      return;
    }
    for (int r = 2; r <= 7; ++r) rows.push_back(d.s().screen.RowText(r));
    d.rig.port.incoming += "GH";
    d.rig.keyboard.Press(" ");
  };
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      test::Pad("AB"),
                      test::Pad("Name of file to write to: x.bin"),
                      test::Pad("Start address for upload (decimal): 0"),
                      test::Pad("Number of bytes to upload: 4"),
                      test::Pad("CD"),
                      test::Pad("U0,4.  wait ..."),
                  }));
  EXPECT_EQ(ReadFile("x.bin"), "EFGH");
}

// The named file is checked when its name is typed but keeps what it holds through the
// address and count prompts; it is emptied when the command goes out.
TEST(ReceiveToDisk, AnExistingFileIsKeptUntilTheCommandGoesOut) {
  DiskRig d;
  test::WriteFile("x.bin", "precious");
  std::string atPrompts;
  d.rig.port.Answer("U0,4.", "CD");
  d.rig.keyboard.onIdle = [&, calls = 0]() mutable {
    if (++calls == 1) return d.rig.keyboard.Type("x.bin\r");
    if (calls == 2) {
      atPrompts = ReadFile("x.bin");
      return d.rig.keyboard.Type("0\r4\r");
    }
    EXPECT_EQ(ReadFile("x.bin"), "CD");  // the command has gone: emptied, then written
    d.rig.port.incoming += "EF";
    d.rig.keyboard.Press(" ");
  };
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(atPrompts, "precious");
  EXPECT_EQ(ReadFile("x.bin"), "CDEF");
}

// A count beyond the board's whole memory (65536) is refused before anything is sent, and the
// file stays as it was; up to it, and anything that reads as 0 or less, goes out as typed.
TEST(ReceiveToDisk, ACountBeyondTheBoardsMemoryIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* typed;
    bool refused;
  };
  for (const Case c :
       {Case{"65537", true}, Case{"99999999999", true}, Case{"1e9", true}, Case{"65536.6", true},
        Case{"65536", false}, Case{"65536.5", false}, Case{"-5", false}, Case{"abc", false}}) {
    SCOPED_TRACE(c.typed);
    DiskRig d;
    test::WriteFile("x.bin", "precious");
    d.rig.keyboard.Type(std::string("x.bin\r0\r") + c.typed + "\r");
    if (!c.refused) d.FeedOverTime({Pattern(65536)});
    ReceiveToDiskCommand(d.s());
    EXPECT_EQ(d.rig.port.sent, c.refused ? "" : std::string("U0,") + c.typed + ".");
    EXPECT_EQ(ReadFile("x.bin").size(), c.refused ? 8u : (c.typed[0] == '6' ? 65536u : 0u));
    EXPECT_TRUE(d.sink.codes.empty());
    EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
    EXPECT_EQ(d.s().transferFileName, "");
    if (c.refused) {
      EXPECT_EQ(ReadFile("x.bin"), "precious");
      EXPECT_EQ(d.s().screen.RowText(2),
                test::Pad(std::string("Number of bytes out of range: ") + c.typed));
      EXPECT_TRUE(d.s().screen.RowAttributes(2).starts_with("1-"));
      EXPECT_NE(d.s().screen.RowAttributes(2).find(":12/0"), std::string::npos);
      EXPECT_TRUE(d.rig.display.notes.empty());
    }
  }
}

// A count that reads as 0 or less waits for nothing, and its note says so without a sign.
TEST(ReceiveToDisk, TheNoteOfANegativeCountShowsNoNegativeCount) {
  DiskRig d;
  d.rig.keyboard.Type("x.bin\r0\r-5\r");
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.sent, "U0,-5.");
  ASSERT_FALSE(d.rig.display.notes.empty());
  for (const std::string& note : d.rig.display.notes) {
    EXPECT_EQ(note.find('-'), std::string::npos) << note;
  }
  EXPECT_TRUE(d.rig.display.notes.back().starts_with("Rcv X.BIN  0 / 0 bytes"))
      << d.rig.display.notes.back();
}

TEST(ReceiveToDisk, CountTextIsSentAsTypedAndReadRounded) {
  DiskRig d;
  d.rig.keyboard.Type("x.bin\r512\r256.7\r");
  d.rig.port.Answer("U512,256.7.", Pattern(256));
  d.FeedOverTime({"!"});  // the 257th byte comes later: 256.7 asks for 257
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.sent, "U512,256.7.");
  EXPECT_EQ(ReadFile("x.bin"), Pattern(256) + "!");
}

TEST(ReceiveToDisk, NoCountCreatesAnEmptyFileAndLeavesTheAnswerWaiting) {
  DiskRig d;
  test::WriteFile("x.bin", "old");
  d.rig.keyboard.Type("x.bin\r512\r\r");
  d.rig.port.Answer("U512,.", "?");
  ReceiveToDiskCommand(d.s());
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
    ReceiveToDiskCommand(d.s());

    EXPECT_EQ(ReadFile("mem.bin"), Pattern(1000) + Pattern(200));
    EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
    EXPECT_EQ(d.s().screen.RowText(2).substr(0, 57),
              "Receive aborted: 1200 of 4096 bytes received into MEM.BIN");
    EXPECT_EQ(d.s().screen.RowAttributes(2).substr(0, 10), "1-57:12/0 ");
    EXPECT_EQ(d.s().screen.Row(), 3);
    EXPECT_EQ(d.s().screen.Attribute(), 0x07);
    EXPECT_EQ(test::Flags(d.s()), (std::array<int16_t, kFlagCount>{0, 1, 1, 0, 0, 0, 1}));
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
    ReceiveToDiskCommand(d.s());
    EXPECT_EQ(d.sink.codes, std::vector<int>{c.code}) << c.typed;
    EXPECT_EQ(d.s().lastFileError, 0);
    EXPECT_TRUE(d.rig.port.writes.empty());
    EXPECT_EQ(test::Flags(d.s()), (std::array<int16_t, kFlagCount>{0, 1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(d.s().transferFileName, "");
    EXPECT_EQ(d.s().screen.RowAttributes(1).substr(0, 19), "1-41:0/3 42-44:7/3 ");  // Rcv unlit
    EXPECT_EQ(d.rig.display.beeps, 1);
    EXPECT_TRUE(d.rig.keyboard.keys.empty());  // no address or count was asked
  }
}

// A full disk raises one bar for the receive, not one per piece; the receive still runs to its
// end, and its message tells how many bytes reached the file.
TEST(ReceiveToDisk, AFullDiskIsReportedOnceAndTheTransferGoesOnToItsEnd) {
  if (!Exists("/dev/full")) GTEST_SKIP();
  DiskRig d;
  d.rig.keyboard.Type("/dev/full\r0\r300\r");
  d.rig.port.Answer("U0,300.", Pattern(100));
  d.FeedOverTime({Pattern(100), Pattern(100)});
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(d.sink.codes, (std::vector<int>{kDiskFull}));
  EXPECT_EQ(d.s().lastFileError, 0);
  EXPECT_TRUE(d.rig.port.incoming.empty());
  EXPECT_EQ(d.s().screen.RowText(2),
            test::Pad("Write failed: 0 of the 300 bytes received reached /DEV/FULL"));
  EXPECT_EQ(d.rig.display.notes.back(), "Rcv /DEV/FULL  300 / 300 bytes  2.0 s");
  EXPECT_EQ(d.s().flag(kReceiving), 0);
  EXPECT_EQ(d.s().flag(kDiskBusy), 0);
  EXPECT_FALSE(d.files().IsOpen(kTargetChannel));
}

// Keys typed while the bytes come in, other than the abort keys, wait for the terminal loop and
// come back in the order they were typed, before the keys typed after the receive.
TEST(ReceiveToDisk, KeysTypedDuringAReceiveWaitForTheLoopInOrder) {
  DiskRig d;
  d.rig.keyboard.Type("x.bin\r0\r200\r");
  d.rig.port.Answer("U0,200.", Pattern(100));
  d.rig.keyboard.onIdle = [&, calls = 0]() mutable {
    ++calls;
    if (calls == 1) d.rig.keyboard.Type("a\x04");  // a command key too: it is not run now
    if (calls == 2) {
      d.rig.keyboard.Type("b");
      d.rig.port.incoming += Pattern(100);
    }
  };
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(ReadFile("x.bin"), Pattern(100) + Pattern(100));
  EXPECT_TRUE(d.rig.port.writes.size() == 1);
  d.rig.keyboard.onIdle = nullptr;
  d.rig.keyboard.Type("c");
  std::string order;
  while (d.s().io.keyboard.KeyWaiting()) order += d.s().io.keyboard.ReadKey();
  EXPECT_EQ(order,
            "a\x04"
            "bc");
}

// The line goes away in the middle: the receive ends with the count it had, and what a board
// sends once the line is back is board output, not part of the file.
TEST(ReceiveToDisk, ALineLostEndsTheReceiveWithItsCount) {
  DiskRig d;
  d.rig.keyboard.Type("mem.bin\r0\r4096\r");
  d.rig.port.Answer("U0,4096.", Pattern(700));
  d.rig.keyboard.onIdle = [&] {
    ++d.rig.port.losses;
    d.rig.port.incoming += "new board\r\n";
    d.rig.keyboard.Press(" ");
  };
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(ReadFile("mem.bin"), Pattern(700));
  EXPECT_EQ(d.s().screen.RowText(2),
            test::Pad("Line lost: 700 of 4096 bytes received into MEM.BIN"));
  EXPECT_EQ(d.s().screen.RowAttributes(2).substr(0, 10), "1-50:12/0 ");
  // The new connection's bytes are no part of the upload: they wait for the terminal loop.
  EXPECT_EQ(d.rig.port.incoming, "new board\r\n");
  EXPECT_EQ(d.rig.display.notes.back(), "");  // no final figures for it
  EXPECT_EQ(d.s().loop.noteClearAt, 0);
}

// After ESC what the board still sends of the upload is taken off the line and dropped, up to
// the requested count; bytes past it are board output again.
TEST(ReceiveToDisk, AfterEscapeTheRestOfTheUploadIsDropped) {
  DiskRig d;
  d.rig.keyboard.Type("mem.bin\r0\r1000\r");
  d.rig.port.Answer("U0,1000.", Pattern(300));
  d.rig.keyboard.onIdle = [&, calls = 0]() mutable {
    ++calls;
    d.rig.clock.now += 0.5;
    if (calls == 1) d.rig.keyboard.Press("\x1B");
    if (calls == 2) d.rig.port.incoming += Pattern(400);
    if (calls == 3) d.rig.port.incoming += Pattern(300) + "\r\nok";
    if (calls > 1) d.rig.keyboard.Press(" ");  // kept for the loop
  };
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(ReadFile("mem.bin"), Pattern(300));
  EXPECT_EQ(d.s().screen.RowText(2),
            test::Pad("Receive aborted: 300 of 1000 bytes received into MEM.BIN"));
  EXPECT_EQ(d.s().screen.RowText(3),
            test::Pad("700 more bytes of the upload came after the abort and were dropped"));
  EXPECT_EQ(d.s().screen.RowText(5), test::Pad("ok"));
  EXPECT_EQ(d.rig.display.notes.back(), "");
}

// A board that stops sending: after a quiet second the dropping ends, and later bytes are board
// output for the loop.
TEST(ReceiveToDisk, AfterEscapeAQuietSecondEndsTheDropping) {
  DiskRig d;
  d.rig.keyboard.Type("mem.bin\r0\r1000\r");
  d.rig.port.Answer("U0,1000.", Pattern(300));
  d.rig.keyboard.onIdle = [&, calls = 0]() mutable {
    ++calls;
    d.rig.clock.now += 0.4;
    if (calls == 2) d.rig.port.incoming += Pattern(100);
    d.rig.keyboard.Press(calls == 1 ? "\x1B" : " ");
    if (calls > 6) d.rig.port.incoming += "late";
  };
  ReceiveToDiskCommand(d.s());
  EXPECT_EQ(d.s().screen.RowText(3),
            test::Pad("100 more bytes of the upload came after the abort and were dropped"));
  EXPECT_EQ(d.rig.port.incoming, "");
}

}  // namespace
}  // namespace tav
