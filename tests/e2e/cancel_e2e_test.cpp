// ESC at each prompt of each command dialog, against tavsim with its record of every byte it
// received: nothing goes to the board, the file named stays as it was, the prompts stay on the
// screen with "Cancelled" after them, the status line, the help box and the lines above are as
// before the key, and the next key goes to the board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

// tavsim's record of what it received, in a file of the test's own.
std::string RecordPath() {
  static int counter = 0;
  return (fs::temp_directory_path() /
          ("tav-cancel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".bin"))
      .string();
}

struct Prompt {
  const char* text;
  const char* answer;  // typed and ended with Enter, unless ESC comes at this prompt
};

struct CancelCase {
  const char* name;
  const char* key;
  std::vector<Prompt> prompts;
  size_t escAt;       // the index of the prompt at which ESC is typed
  int escapes;        // ESC pressed this many times in a row
  bool logOpen;       // a log (s.log) is open before the key
  const char* after;  // the line after the prompts
  int gapMs;          // between the escapes (an ESC after the cancel within half a second)
};

// A file of 4096 bytes that every dialog names, where a dialog names a file.
const std::string kKept = [] {
  std::string bytes(4096, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}();

void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

class Cancel : public testing::TestWithParam<CancelCase> {};

TEST_P(Cancel, SendsNothingChangesNothingAndTheNextKeyGoesToTheBoard) {
  const CancelCase& c = GetParam();
  const std::string record = RecordPath();
  SessionRig r({"--no-pacing", "--record", record});
  Terminal& t = r.t;
  WriteFileBytes(r.Path("kept.bin"), kKept);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  if (c.logOpen) r.OpenLog("s.log");
  // The start-up's queries are over once the record has been still for a while.
  const std::string sent = RecordWhenStill(t, record);
  const std::string logBefore = r.File("s.log");
  std::vector<std::string> rowsBefore;
  for (int row = 1; row <= 24; ++row) rowsBefore.push_back(t.RowText(row));

  t.Send(c.key);
  for (size_t i = 0; i < c.escAt; ++i) r.Answer(c.prompts[i].text, c.prompts[i].answer);
  const std::string escPrompt = c.prompts[c.escAt].text;
  ASSERT_TRUE(t.WaitForText(escPrompt)) << t.ScreenText();
  t.Send("12");  // typed at the last prompt before ESC: it stays on the screen
  ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, escPrompt + "12") > 0; })) << t.ScreenText();
  if (c.gapMs == 0) {
    t.Send(std::string(static_cast<size_t>(c.escapes), '\x1b'));
  } else {
    for (int i = 0; i < c.escapes; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
      t.Send("\x1b");
    }
  }

  const int first = RowStartingWith(t, c.prompts[0].text);
  ASSERT_GT(first, 0) << t.ScreenText();
  const int cancelled = first + static_cast<int>(c.escAt) + 1;
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(cancelled) == PaddedRow(c.after); }))
      << t.ScreenText();
  for (size_t i = 0; i < c.escAt; ++i) {
    EXPECT_EQ(t.RowText(first + static_cast<int>(i)),
              PaddedRow(std::string(c.prompts[i].text) + c.prompts[i].answer));
  }
  EXPECT_EQ(t.RowText(cancelled - 1), PaddedRow(escPrompt + "12"));
  EXPECT_EQ(t.ForegroundRow(cancelled).substr(0, std::string(c.after).size()),
            std::string(std::string(c.after).size(), '3'));
  // The rows above the dialog, the status line (the log's indicator off when it was lit) and
  // the help box are as they were.
  // Ctrl-L says which log it closed on the row before its prompt.
  const int lead = c.key == std::string("\x0c") ? 1 : 0;
  if (lead) {
    EXPECT_EQ(t.RowText(first - 1), PaddedRow(c.logOpen ? "> Closed: S.LOG" : "> Closed: "));
  }
  for (int row = 2; row < first - lead; ++row) {
    EXPECT_EQ(t.RowText(row), rowsBefore[static_cast<size_t>(row - 1)]) << row;
  }
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  if (!c.logOpen) {
    EXPECT_EQ(rowsBefore[0], IdleStatusLine());
  }
  EXPECT_TRUE(HelpBoxShown(t)) << t.ScreenText();

  // Nothing reached the board, and no file changed.
  t.Pump(300);
  EXPECT_EQ(FileBytes(record), sent);
  // Ctrl-R's file is emptied only when the U command goes out, not when its name is typed.
  const std::string kept = r.File("kept.bin");
  EXPECT_TRUE(kept == kKept) << "kept.bin holds " << kept.size() << " bytes";
  EXPECT_EQ(r.File("s.log"), logBefore);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(r.dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expectedNames = c.logOpen
                                                     ? std::vector<std::string>{"kept.bin", "s.log"}
                                                     : std::vector<std::string>{"kept.bin"};
  EXPECT_EQ(names, expectedNames);

  // The session goes on: a second ESC did not quit, and the next key goes to the board.
  t.Send("z");
  ASSERT_TRUE(t.WaitUntil([&] { return FileBytes(record) == sent + "z"; })) << t.ScreenText();
  // Shown once, by the local echo in colour 3: tavsim without --echo sends nothing back.
  t.Pump(200);
  EXPECT_EQ(t.RowText(cancelled + 1), PaddedRow("z")) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(cancelled + 1).substr(0, 1), "3");
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  r.sim.Stop();
  fs::remove(record);
}

const Prompt kReceiveName{"Name of file to write to: ", "kept.bin"};
const Prompt kReceiveStart{"Start address for upload (decimal): ", "4096"};
const Prompt kReceiveCount{"Number of bytes to upload: ", ""};
const Prompt kTransmitName{"Name of file to read from: ", "kept.bin"};
const Prompt kTransmitStart{"Enter TAV load start address in decimal: ", ""};
const Prompt kLogName{"Name of Log-File: ", ""};
const Prompt kAddress{"Start address: ", ""};
const Prompt kDumpStart{"Dump start address: ", "4096"};
const Prompt kDumpCount{"   Number of bytes: ", ""};
const Prompt kFilespec{"Filespec: ", ""};

const std::vector<Prompt> kReceive{kReceiveName, kReceiveStart, kReceiveCount};
// A name no file has: the file the opening made goes again.
const std::vector<Prompt> kReceiveNew{
    {"Name of file to write to: ", "new.bin"}, kReceiveStart, kReceiveCount};
const std::vector<Prompt> kTransmit{kTransmitName, kTransmitStart};
const std::vector<Prompt> kDump{kDumpStart, kDumpCount};

INSTANTIATE_TEST_SUITE_P(
    Dialogs, Cancel,
    testing::Values(
        CancelCase{"ReceiveName", "\x12", kReceive, 0, 1, false, "Cancelled", 0},
        CancelCase{"ReceiveStart", "\x12", kReceive, 1, 1, false, "Cancelled", 0},
        CancelCase{"ReceiveCount", "\x12", kReceive, 2, 1, false, "Cancelled", 0},
        CancelCase{"ReceiveCountOfANewFile", "\x12", kReceiveNew, 2, 1, false, "Cancelled", 0},
        CancelCase{"ReceiveCountTwoEscapes", "\x12", kReceive, 2, 2, false, "Cancelled", 0},
        CancelCase{"TransmitName", "\x14", kTransmit, 0, 1, false, "Cancelled", 0},
        CancelCase{"TransmitStart", "\x14", kTransmit, 1, 1, false, "Cancelled", 0},
        CancelCase{"LogName", "\x0c", {kLogName}, 0, 1, false, "Cancelled", 0},
        CancelCase{"LogNameWithALogOpen",
                   "\x0c",
                   {kLogName},
                   0,
                   1,
                   true,
                   "Cancelled: the log S.LOG was closed",
                   0},
        CancelCase{"Table", "\x04", {kAddress}, 0, 1, false, "Cancelled", 0},
        CancelCase{"TableTwoEscapes", "\x04", {kAddress}, 0, 2, false, "Cancelled", 0},
        CancelCase{"TableEscapesBy200ms", "\x04", {kAddress}, 0, 2, false, "Cancelled", 200},
        CancelCase{"ReceiveNameEscapesBy350ms", "\x12", kReceive, 0, 2, false, "Cancelled", 350},
        CancelCase{"Graph", "\x07", {kAddress}, 0, 1, false, "Cancelled", 0},
        CancelCase{"DumpStart", "\x16", kDump, 0, 1, false, "Cancelled", 0},
        CancelCase{"DumpCount", "\x16", kDump, 1, 1, false, "Cancelled", 0},
        CancelCase{"Directory", "\x06", {kFilespec}, 0, 1, false, "Cancelled", 0}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tav::e2e
