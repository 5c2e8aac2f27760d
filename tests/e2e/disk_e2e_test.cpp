// The disk commands against tavsim, with real files in a directory of the test's own: Ctrl-R
// into a file, Ctrl-T out of one and back, ESC in the middle of a receive, the session log,
// the Ctrl-F listing, and a name as it cuts it typed back at Ctrl-T.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kMemory = BoardMemoryAtStart();

TEST(DiskE2E, ReceiveWritesTheBoardsMemoryIntoTheFile) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x12");
  r.Answer("Name of file to write to: ", "mem.bin");
  r.Answer("Start address for upload (decimal): ", "2048");
  ASSERT_TRUE(t.WaitForText("Number of bytes to upload: ")) << t.ScreenText();
  const int first = RowStartingWith(t, "Name of file to write to: ");
  ASSERT_GT(first, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(first), PaddedRow("Name of file to write to: mem.bin"));
  EXPECT_EQ(t.RowText(first + 1), PaddedRow("Start address for upload (decimal): 2048"));
  EXPECT_EQ(t.RowText(first + 2), PaddedRow("Number of bytes to upload: "));
  EXPECT_EQ(t.ForegroundRow(first).substr(0, 33), std::string(33, '3'));

  // Text pattern, zeros, sine and ramp, zeros: the file holds them as the board sent them.
  t.Send("4096\r");
  // Idle once the final note of the receive has gone from row 25.
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();
  EXPECT_EQ(r.File("mem.bin"), kMemory.substr(2048, 4096));
  EXPECT_FALSE(fs::exists(r.dir + "/MEM.BIN"));
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{9, 1}));
  // Nothing of the reply was left for the terminal to show.
  t.Pump(200);
  EXPECT_TRUE(AreaBlank(t)) << t.ScreenText();
}

// A name typed at the area's bottom row scrolls it twice; 100 Backspaces then erase the last
// characters shown, across the rows the scroll moved, and the file opened is the name shown.
TEST(DiskE2E, BackspaceAfterTheNameScrolledTheAreaErasesWhatIsShown) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send(std::string(20, '\r'));
  ASSERT_TRUE(t.WaitUntil([&] { return t.Cursor().first == 24; })) << t.ScreenText();
  t.Send("\x12");
  const std::string prompt = "Name of file to write to: ";
  ASSERT_TRUE(t.WaitForText(prompt)) << t.ScreenText();
  std::string typed;
  for (int i = 0; i < 160; ++i) typed += static_cast<char>('a' + i % 26);
  t.Send(typed);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(24).starts_with(typed.substr(134, 26)); }))
      << t.ScreenText();
  t.Send(std::string(100, '\x08'));
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("Start address for upload (decimal): ")) << t.ScreenText();
  const int first = RowStartingWith(t, prompt);
  ASSERT_GT(first, 0) << t.ScreenText();
  const std::string name = typed.substr(0, 60);
  EXPECT_EQ(t.RowText(first), prompt + name.substr(0, 80 - prompt.size()));
  EXPECT_EQ(t.RowText(first + 1), PaddedRow(name.substr(80 - prompt.size())));
  EXPECT_EQ(t.RowText(first + 2), PaddedRow("Start address for upload (decimal): "));
  EXPECT_TRUE(fs::exists(r.Path(name)));
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitForText("Cancelled")) << t.ScreenText();
}

// The board answers 1000 of the 4096 bytes and stops: the transfer waits, showing how far it
// got, until ESC gives it up; the file keeps what came.
TEST(DiskE2E, EscapeGivesUpAReceiveAndKeepsWhatArrived) {
  SessionRig r({"--echo", "--no-pacing", "--short", "1000"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.Receive("mem.bin", "2048", "4096");
  const std::string note = "Rcv MEM.BIN  1000 / 4096 bytes  ";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with(note); })) << t.ScreenText();
  EXPECT_TRUE(t.RowText(25).find(" B/s") != std::string::npos) << t.RowText(25);
  EXPECT_EQ(t.RowText(1),
            " │ TAV Terminal │9600,N,8,1│     MEM.BIN│Rcv│Xmt│Log│Dsk│echo:Locl│Dist║^H=Hlp│ ");
  // Rcv and Dsk lit, Xmt and Log not; distant echo is off while the file takes the bytes.
  //                       Rcv          Xmt          Log          Dsk  "│echo:" Locl  "│"  Dist
  EXPECT_EQ(t.ForegroundRow(1).substr(41, 30), std::string("000") + "0" + "777" + "0" + "777" +
                                                   "0" + "000" + "000000" + "0000" + "0" + "7777");
  const int command = RowStartingWith(t, "U2048,4096.");
  ASSERT_GT(command, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(command), PaddedRow("U2048,4096.  wait ..."));
  EXPECT_EQ(t.ForegroundRow(command).substr(0, 21), std::string(21, '3'));
  EXPECT_EQ(t.RowText(command - 1), PaddedRow("Number of bytes to upload: 4096"));

  t.Send("\x1b");
  const std::string message = "Receive aborted: 1000 of 4096 bytes received into MEM.BIN";
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow(message); })) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(9).substr(0, message.size()), std::string(message.size(), 'c'));
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_EQ(t.RowText(25), Blank(80));
  EXPECT_EQ(r.File("mem.bin"), kMemory.substr(2048, 1000));

  // The session goes on below the message; the ESC went nowhere.
  t.Send("a");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(10) == PaddedRow("aa"); })) << t.ScreenText();
  EXPECT_TRUE(t.Running());
}

// A file with every byte value (the end-of-file mark, CR, LF, ESC and Ctrl-C among them) goes
// to the board with Ctrl-T in two whole pieces and a remainder, and comes back with Ctrl-R; the
// bytes on either side of it are still 0.
TEST(DiskE2E, TransmitThenReceiveGivesTheFileBack) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  std::string data;
  for (int i = 0; i < 2500; ++i) data.push_back(static_cast<char>((7 * i + i / 256) & 0xFF));
  WriteFileBytes(r.Path("up.bin"), data);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  t.Send("\x14");
  r.Answer("Name of file to read from: ", "up.bin");
  r.Answer("Enter TAV load start address in decimal: ", "20000");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();

  r.Receive("down.bin", "19999", "2502");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();
  EXPECT_EQ(r.File("down.bin"), std::string(1, '\0') + data + std::string(1, '\0'));
  EXPECT_EQ(r.File("up.bin"), data);
}

// The log holds exactly what the board sent through the terminal loop while it was open: the
// echo of typed text and a dump, but neither the typed keys, nor a block the table view took
// for itself, nor what came after Ctrl-C.
TEST(DiskE2E, SessionLogHoldsTheBoardsOutputWhileOpen) {
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  t.Send("\x0c");
  ASSERT_TRUE(t.WaitForText("Name of Log-File: ")) << t.ScreenText();
  const int closed = RowStartingWith(t, "> Closed: ");
  ASSERT_GT(closed, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(closed), PaddedRow("> Closed: "));
  EXPECT_EQ(t.RowText(closed + 1), PaddedRow("Name of Log-File: "));
  t.Send("session.log\r");
  ASSERT_TRUE(t.WaitForText("Log open SESSION.LOG")) << t.ScreenText();
  EXPECT_EQ(t.RowText(closed + 2), PaddedRow("Log open SESSION.LOG"));
  ASSERT_TRUE(t.WaitUntil([&] { return LogLit(t) && AreaBlank(t); })) << t.ScreenText();
  EXPECT_EQ(t.RowText(1), IdleStatusLine());

  t.Send("hello");
  ASSERT_TRUE(t.WaitUntil([&] { return r.File("session.log") == "hello"; })) << t.ScreenText();

  r.Dump("0", "32");
  ASSERT_TRUE(t.WaitUntil([&] { return RowStartingWith(t, "0010: ") > 0; })) << t.ScreenText();

  t.Send("\x04");
  r.Answer("Start address: ", "4096");
  ASSERT_TRUE(t.WaitForText("4096 - Table Display")) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitForText("4352 - Table Display")) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return HelpBoxShown(t); })) << t.ScreenText();

  t.Send("\x03");  // closes the log, then goes to the board, which echoes it
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9).starts_with("♥♥"); })) << t.ScreenText();
  EXPECT_FALSE(LogLit(t));
  t.Send("after");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9).starts_with("♥♥afterafter"); }))
      << t.ScreenText();

  EXPECT_EQ(r.File("session.log"), "hello" + DumpText(0, kMemory.substr(0, 32)));
}

// Ctrl-F with a pattern below the working directory ("files/*.*"), and with the directory's whole
// path ending in "/" (to which "*.*" is added): the same six entries, four to a line, in green,
// then the free bytes.
class Listing : public testing::TestWithParam<bool> {};

TEST_P(Listing, ShowsTheFilesOfTheDirectory) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  const std::string files = r.dir + "/files";
  fs::create_directory(files);
  fs::create_directory(files + "/data");
  for (const char* name : {"test.bin", "notes.txt", "noext"})
    WriteFileBytes(files + "/" + name, "x");
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  const bool byPath = GetParam();
  const std::string typed = byPath ? files + "/" : "files/*.*";
  t.Send("\x06");
  r.Answer("Filespec: ", typed);
  ASSERT_TRUE(t.WaitForText("Bytes free")) << t.ScreenText();

  const int prompt = RowStartingWith(t, "Filespec: ");
  ASSERT_GT(prompt, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(prompt), PaddedRow("Filespec: " + typed));
  EXPECT_EQ(t.RowText(prompt + 1), Blank(80));
  // In the order the directory gives them; compared as a set.
  std::vector<std::string> shown;
  for (int row = prompt + 2; row <= prompt + 3; ++row) {
    const std::string text = t.RowText(row);
    for (int col = 0; col + 18 <= 80; col += 18) {
      const std::string entry = text.substr(static_cast<size_t>(col), 18);
      if (entry != Blank(18)) shown.push_back(entry);
    }
  }
  ASSERT_EQ(shown.size(), 6u) << t.ScreenText();
  EXPECT_EQ(t.RowText(prompt + 2).substr(72), Blank(8));
  EXPECT_EQ(t.RowText(prompt + 3).substr(36), Blank(44));
  std::vector<std::string> expected = {
      ".           <DIR> ", "..          <DIR> ", "data        <DIR> ",
      "noext             ", "notes   .txt      ", "test    .bin      ",
  };
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(t.ForegroundRow(prompt + 2).substr(0, 72), std::string(72, '2'));

  const std::string free = t.RowText(prompt + 4);
  EXPECT_TRUE(std::regex_match(free, std::regex(" [0-9]+ Bytes free *"))) << free;
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{prompt + 5, 1}));
  // Nothing went to the board: no echo follows.
  t.Pump(200);
  EXPECT_EQ(t.RowText(prompt + 5), Blank(80)) << t.ScreenText();
}

// A long name as Ctrl-F shows it, typed back at Ctrl-T in other case: the file it stands for goes
// to the board, and comes back with Ctrl-R.
TEST(DiskE2E, ANameAsTheListingCutsItIsTheFileAtTransmit) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  std::string data;
  for (int i = 0; i < 700; ++i) data.push_back(static_cast<char>((11 * i + 5) & 0xFF));
  WriteFileBytes(r.Path("firmware-update.bin"), data);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  t.Send("\x06");
  r.Answer("Filespec: ", "*.bin");
  ASSERT_TRUE(t.WaitForText("Bytes free")) << t.ScreenText();
  const int prompt = RowStartingWith(t, "Filespec: ");
  ASSERT_GT(prompt, 0) << t.ScreenText();
  EXPECT_EQ(t.RowText(prompt + 2), PaddedRow("firmwar~.bin"));

  t.Send("\x14");
  r.Answer("Name of file to read from: ", "FIRMWAR~.BIN");
  r.Answer("Enter TAV load start address in decimal: ", "30000");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();
  r.Receive("back.bin", "30000", "700");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();
  EXPECT_TRUE(r.File("back.bin") == data) << r.File("back.bin").size() << " bytes came back";
  EXPECT_FALSE(fs::exists(r.Path("FIRMWAR~.BIN")));
}

INSTANTIATE_TEST_SUITE_P(DiskE2E, Listing, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PathEndingInSlash" : "Pattern");
                         });

}  // namespace
}  // namespace tav::e2e
