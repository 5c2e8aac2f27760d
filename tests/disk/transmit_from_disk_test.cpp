// Ctrl-T: the "D" command with the full length, the pieces of 1024 and the remainder, empty and
// missing files, and the name as typed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "disk/commands.h"
#include "disk/disk_rig.h"
#include "disk/transfer_progress.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

using test::DiskRig;
using test::Exists;
using test::Pattern;

TEST(TransmitFromDisk, SendsTheCommandAndThenTheFileInPiecesOf1024) {
  struct Case {
    size_t size;
    std::vector<size_t> pieces;
  };
  const Case cases[] = {
      {2500, {1024, 1024, 452}}, {1023, {1023}}, {1024, {1024}}, {2048, {1024, 1024}}, {1, {1}},
  };
  for (const Case& c : cases) {
    DiskRig d;
    test::WriteFile("load.bin", Pattern(c.size));
    d.rig.keyboard.Type("load.bin\r512\r");
    TransmitFromDiskCommand(d.s());

    const std::vector<std::string>& w = d.rig.port.writes;
    ASSERT_EQ(w.size(), c.pieces.size() + 1) << c.size;
    EXPECT_EQ(w[0], "D512," + std::to_string(c.size) + ".");
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(w[i + 1].size(), c.pieces[i]);
    EXPECT_EQ(d.rig.port.sent, w[0] + Pattern(c.size));
    EXPECT_TRUE(d.sink.codes.empty());
    EXPECT_FALSE(d.files().IsOpen(kSourceChannel));
    EXPECT_EQ(test::Flags(d.s()), (std::array<int16_t, kFlagCount>{0, 1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(d.s().transferFileName, "");
    EXPECT_EQ(d.rig.display.beeps, 1);
    EXPECT_EQ(d.rig.display.notes.front(),
              "Xmt LOAD.BIN  0 / " + std::to_string(c.size) + " bytes  0 B/s");
    // The final figures stay up a while; the terminal loop takes them away.
    EXPECT_EQ(d.rig.display.notes.back(), "Xmt LOAD.BIN  " + std::to_string(c.size) + " / " +
                                              std::to_string(c.size) + " bytes  0.0 s");
    EXPECT_EQ(d.s().loop.noteClearAt, kFinalNoteSeconds);
  }
}

// The "D" command reads no answer: it goes out while the board keeps sending, after what came
// went the terminal's way, and the file follows it.
TEST(TransmitFromDisk, ABoardThatKeepsSendingStillGetsTheCommand) {
  DiskRig d;
  test::WriteFile("load.bin", Pattern(100));
  d.s().loop.commandKey = "^T";
  d.rig.keyboard.Type("load.bin\r512\r");
  d.rig.port.incoming = "streaming";
  d.rig.clock.onPause = [&](double) { d.rig.port.incoming += "s"; };
  TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.sent, "D512,100." + Pattern(100));
  EXPECT_FALSE(d.s().loop.commandWithheld);
  EXPECT_FALSE(d.files().IsOpen(kSourceChannel));
  EXPECT_EQ(d.s().transferFileName, "");
}

// The distant echo is off while the dialog runs (the board output before the command is shown
// as it was set before the key) and as it was once the transfer is over.
TEST(TransmitFromDisk, DistantEchoIsOffWhileTheDialogRunsAndAsItWasAfterIt) {
  for (const bool distantEcho : {true, false}) {
    SCOPED_TRACE(distantEcho);
    DiskRig d;
    d.s().flag(kDistantEcho) = distantEcho;
    test::WriteFile("load.bin", Pattern(10));
    d.rig.port.incoming = "AB";  // board output the terminal loop had not taken yet
    d.rig.keyboard.Type("load.bin\r512\r");
    std::string atCommand;
    int echoAtCommand = -1;
    d.rig.port.beforeWrite = [&](std::string_view) {
      if (echoAtCommand != -1) return;
      echoAtCommand = d.s().flag(kDistantEcho);
      atCommand = d.s().screen.RowText(2);
    };
    TransmitFromDiskCommand(d.s());
    EXPECT_EQ(d.rig.port.writes.at(0), "D512,10.");
    EXPECT_EQ(echoAtCommand, 0);
    EXPECT_EQ(atCommand.starts_with("AB"), distantEcho) << atCommand;
    EXPECT_EQ(d.s().flag(kDistantEcho), distantEcho);
  }
}

TEST(TransmitFromDisk, AnEmptyLoadAddressIsSentAsTyped) {
  DiskRig d;
  test::WriteFile("load.bin", Pattern(2500));
  d.rig.keyboard.Type("load.bin\r\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.writes.at(0), "D,2500.");
}

TEST(TransmitFromDisk, AnEmptyFileIsNotSentAndSaysSo) {
  DiskRig d;
  test::WriteFile("empty.bin", "");
  d.rig.keyboard.Type("empty.bin\r512\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_TRUE(d.rig.port.writes.empty());
  EXPECT_EQ(d.rig.keyboard.keys.size(), 4u);  // no address was asked
  EXPECT_EQ(d.s().screen.RowText(2).substr(0, 24), " Filesize = 0. Aborted! ");
  EXPECT_EQ(d.s().screen.RowAttributes(2).substr(0, 15), "1-24:14/4 25-80");
  EXPECT_EQ(d.s().screen.Attribute(), 0x07);
  EXPECT_EQ(test::Flags(d.s()), (std::array<int16_t, kFlagCount>{0, 1, 1, 0, 0, 0, 1}));
  EXPECT_FALSE(d.files().IsOpen(kSourceChannel));
}

TEST(TransmitFromDisk, AMissingFileIsNotFoundAndNothingIsCreated) {
  DiskRig d;
  d.rig.keyboard.Type("nosuch.bin\r");
  d.s().keyText = "\x14";
  const bool toBoard = TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.sink.codes, std::vector<int>{kFileNotFound});
  EXPECT_EQ(d.s().lastFileError, 0);
  EXPECT_FALSE(Exists("nosuch.bin"));
  EXPECT_FALSE(Exists("NOSUCH.BIN"));
  EXPECT_TRUE(d.rig.port.writes.empty());
  EXPECT_FALSE(toBoard);
  EXPECT_EQ(d.s().transferFileName, "");
  EXPECT_EQ(d.rig.display.beeps, 1);
  EXPECT_EQ(test::Flags(d.s()), (std::array<int16_t, kFlagCount>{0, 1, 1, 0, 0, 0, 1}));
}

TEST(TransmitFromDisk, AReadOnlyFileIsSent) {
  DiskRig d;
  test::WriteFile("rom.bin", "xyz");
  ::chmod("rom.bin", 0444);
  d.rig.keyboard.Type("rom.bin\r0\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.sent, "D0,3.xyz");
  EXPECT_TRUE(d.sink.codes.empty());
}

// The name as typed, else the one file whose name differs from it only in case; with two such
// files the open fails as for a missing one and nothing is sent.
TEST(TransmitFromDisk, TheFileIsOpenedUnderTheNameAsTypedOrItsOnlyCaseVariant) {
  DiskRig d;
  test::WriteFile("data.bin", "abc");
  d.rig.keyboard.Type("DATA.BIN\r0\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_TRUE(d.sink.codes.empty());
  EXPECT_EQ(d.rig.port.sent, "D0,3.abc");
  EXPECT_EQ(d.rig.display.notes.front(), "Xmt DATA.BIN  0 / 3 bytes  0 B/s");

  test::WriteFile("Data.Bin", "xy");
  d.rig.port.sent.clear();
  d.rig.keyboard.Type("DATA.BIN\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.sink.codes, std::vector<int>{kFileNotFound});
  EXPECT_EQ(d.sink.notes,
            std::vector<std::string>{"Names differing only in case: Data.Bin data.bin"});
  EXPECT_EQ(d.rig.port.sent, "");
  EXPECT_EQ(d.s().lastFileError, 0);

  d.rig.keyboard.Type("Data.Bin\r0\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.sent, "D0,2.xy");
}

// Files that note the status line each time a piece is read.
class WatchedFiles : public PosixFiles {
 public:
  std::string Read(int channel, size_t n) override {
    if (screen) rows.push_back(screen->RowText(1)), colours.push_back(screen->RowAttributes(1));
    return PosixFiles::Read(channel, n);
  }
  const TextScreen* screen = nullptr;
  std::vector<std::string> rows, colours;
};

TEST(TransmitFromDisk, WhilePiecesGoOutTheStatusLineShowsTheNameWithXmtAndDskLit) {
  test::TempDir dir;
  auto owned = std::make_unique<WatchedFiles>();
  WatchedFiles& files = *owned;
  test::Rig rig(std::move(owned));
  files.screen = &rig.s.screen;
  test::WriteFile("load.bin", Pattern(1500));
  rig.keyboard.Type("load.bin\r512\r");
  TransmitFromDiskCommand(rig.s);

  ASSERT_EQ(files.rows.size(), 2u);
  EXPECT_NE(files.rows[0].find("│    LOAD.BIN│"), std::string::npos);
  EXPECT_EQ(files.colours[0],
            "1-41:0/3 42-44:7/3 45-49:0/3 50-52:7/3 53-67:0/3 68-71:7/3 72-80:0/3");
  EXPECT_EQ(rig.s.screen.RowText(2), std::string(80, ' '));  // the command line was cleared
  EXPECT_NE(rig.s.screen.RowText(1).find("│            │"), std::string::npos);
}

// A file that gives only `readable` of its `length` bytes: it shrank while it was sent.
class ShrinkingFile : public test::NoFiles {
 public:
  ShrinkingFile(int64_t length, size_t readable) : length_(length), left_(readable) {}
  int64_t Length(int) override { return length_; }
  std::string Read(int, size_t n) override {
    const size_t got = std::min(n, left_);
    left_ -= got;
    return Pattern(got);
  }

 private:
  int64_t length_;
  size_t left_;
};

// The board always gets the count the command announced: what the file no longer gives is sent
// as 0, and a message on the cleared window says how much that was.
TEST(TransmitFromDisk, AFileThatShrinksWhileItIsSentIsMadeUpWithZeros) {
  test::Rig rig(std::make_unique<ShrinkingFile>(3000, 1100));
  DrawStatusLine(rig.s, "");
  rig.keyboard.Type("load.bin\r512\r");
  TransmitFromDiskCommand(rig.s);
  EXPECT_EQ(rig.port.sent, "D512,3000." + Pattern(1100) + std::string(1900, '\0'));
  EXPECT_EQ(rig.port.writes.size(), 4u);  // the command and three pieces, as for a whole file
  EXPECT_EQ(rig.s.screen.RowText(2),
            test::Pad("1900 of the 3000 bytes of LOAD.BIN could not be read and were sent as 0"));
  EXPECT_EQ(rig.s.screen.RowAttributes(2).substr(0, 10), "1-71:12/0 ");
  EXPECT_EQ(rig.display.notes.back(), "Xmt LOAD.BIN  3000 / 3000 bytes  0.0 s");
}

// The line is lost 300 bytes into the second piece: nothing more of the file is sent, and the
// message gives what went out.
TEST(TransmitFromDisk, ALostLineEndsTheTransferWithTheCountThatWentOut) {
  DiskRig d;
  test::WriteFile("load.bin", Pattern(4096));
  d.rig.port.beforeWrite = [&](std::string_view) {
    if (d.rig.port.writes.size() == 2) d.rig.port.losses++, d.rig.port.lastWriteSent = 300;
  };
  d.rig.keyboard.Type("load.bin\r512\r");
  TransmitFromDiskCommand(d.s());
  EXPECT_EQ(d.rig.port.writes.size(), 3u);
  EXPECT_EQ(d.rig.port.sent, "D512,4096." + Pattern(4096).substr(0, 1324));
  EXPECT_EQ(d.s().screen.RowText(2), test::Pad("Line lost: 1324 of 4096 bytes of LOAD.BIN sent"));
  EXPECT_FALSE(d.files().IsOpen(kSourceChannel));
  // No final figures for a transfer that did not reach the board.
  EXPECT_EQ(d.rig.display.notes.back(), "");
}

}  // namespace
}  // namespace tav
