// The shapes of the board's replies against a scripted tavsim: board output waiting when a query
// key is pressed, a silent, a short and a long block, an upload longer than asked for, a file
// that shrinks while it is sent, and the final note of a whole transfer on row 25.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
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
  size_t cutTo = 0;  // a reply cut short: its bytes are board output after the receive error
};
const Shape kShapes[] = {
    {"whole", {}, 4096, false, true},
    {"silent after a good fetch",
     {"--reply", "U4096,512.=512", "--reply", "U4096,512.=silent"},
     4096,
     true,
     false},
    {"511 bytes", {"--reply", "U4096,512.=511"}, 4096, false, false, 511},
    {"40 bytes", {"--reply", "U2048,512.=40"}, 2048, false, false, 40},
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
    const int error = RowHolding(t, kReceiveError);
    EXPECT_EQ(t.RowText(error - 1), PaddedRow("Start address: " + std::to_string(c.address)));
    // What a short reply held (maybe the board's own error text) is shown and logged after it.
    const std::string cut = kMemory.substr(static_cast<size_t>(c.address), c.cutTo);
    EXPECT_EQ(LogOf(r, "b.log", cut.size()), cut);
    EXPECT_EQ(t.RowText(error + 1) != Blank(80), c.cutTo > 0) << t.ScreenText();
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

// A typed address beyond single precision (or beyond double, which reads as 0) is refused before
// anything is sent; any other goes
// out as its number text forms it: 1e7 as "U1E+07,512.", which tavsim takes for no command and
// echoes, a short reply that is shown and logged after the receive error. The session goes on.
struct AddressCase {
  const char* label;
  std::string typed;
  std::string echoed;  // empty: refused
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.label;
}

class TypedAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(TypedAddress, IsRefusedOnlyBeyondSinglePrecision) {
  const AddressCase& c = GetParam();
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("a.log");
  t.Send("\x07");
  r.Answer("Start address: ", c.typed);
  int row = 0;
  if (c.echoed.empty()) {
    const std::string refused = "Start address out of range: " + c.typed;
    ASSERT_TRUE(t.WaitForText(refused)) << t.ScreenText();
    row = RowHolding(t, refused);
  } else {
    ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, kReceiveError) > 0; })) << t.ScreenText();
    row = RowHolding(t, kReceiveError) + 1;
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(row) == PaddedRow(c.echoed); }))
        << t.ScreenText();
  }
  EXPECT_EQ(LogOf(r, "a.log", c.echoed.size()), c.echoed);
  // The session goes on: a typed key and its echo follow, after the echoed bytes if any.
  t.Send("a");
  const int next = c.echoed.empty() ? row + 1 : row;
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(next) == PaddedRow(c.echoed + "aa"); }))
      << t.ScreenText();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RepliesE2E, TypedAddress, testing::Values(
    AddressCase{"Huge",          "1e308",   ""},
    AddressCase{"PastFloat",     "1e39",    ""},
    AddressCase{"PastDouble",    "1e400",   ""},
    AddressCase{"TenMillion",    "1e7",     "U1E+07,512."}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.label); });
// clang-format on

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

// A query key pressed while the board streams an upload at 9600 baud: the command waits until
// the stream is over, and the whole stream reaches the log exactly (no byte of it taken for the
// reply). A stream that outlasts the wait gets no command; it still reaches the log whole.
struct StreamCase {
  const char* label;
  std::string stream;  // typed: the "U" command that makes the board stream
  size_t start, count;
  std::string key;
  std::string shown;  // what the key shows in the end
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.label;
}

class StreamAtAQueryKey : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamAtAQueryKey, WaitsForTheEndOfTheStream) {
  const StreamCase& c = GetParam();
  SessionRig r({});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("s.log");
  t.Send(c.stream);
  t.Pump(500);
  t.Send(c.key);
  if (c.key == "\x12") {
    r.Answer("Name of file to write to: ", "mem.bin");
    r.Answer("Start address for upload (decimal): ", "0");
    r.Answer("Number of bytes to upload: ", "16");
  }
  ASSERT_TRUE(t.WaitForText(c.shown, 10000)) << t.ScreenText();
  EXPECT_EQ(LogOf(r, "s.log", c.count), kMemory.substr(c.start, c.count));
  t.Pump(300);
  EXPECT_EQ(r.File("s.log"), kMemory.substr(c.start, c.count));
  if (c.key == "\x12") {
    EXPECT_FALSE(std::filesystem::exists(r.Path("mem.bin")));  // nothing was sent
  }
}

const std::string kStillSending = "The board is still sending: ";
// clang-format off
INSTANTIATE_TEST_SUITE_P(RepliesE2E, StreamAtAQueryKey, testing::Values(
    StreamCase{"ExtendedVersionAfterIt", "U2048,1500.", 2048, 1500, "\x10",
               "TAV-BIOS Ext-A V2.03 (tavsim)"},
    StreamCase{"SysVariablesAfterIt",    "U2048,1500.", 2048, 1500, "\x13", "SysVar 65280"},
    StreamCase{"ExtendedVersionNotSent", "U0,4000.",    0,    4000, "\x10",
               kStillSending + "^P not sent"},
    StreamCase{"ReceiveNotSent",         "U0,6000.",    0,    6000, "\x12",
               kStillSending + "^R not sent"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.label); });
// clang-format on

// Keys whose commands read no answer send them during a stream as they come: nothing is
// withheld, and a key's later commands follow its first (tavsim's record has them while the
// stream still runs). Ctrl-S, withheld, still draws its screen: the receive error, the tables,
// then the note.
struct UnreadCase {
  const char* label;
  std::string key;
  std::vector<std::pair<std::string, std::string>> answers;  // prompt, answer
  std::string sent;  // reaches the board before the stream ends
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
  *os << c.label;
}

class KeyDuringAStream : public testing::TestWithParam<UnreadCase> {};

TEST_P(KeyDuringAStream, SendsWhatReadsNoAnswer) {
  const UnreadCase& c = GetParam();
  const std::string record = std::filesystem::temp_directory_path() /
                             ("tav-unread-" + std::to_string(::getpid()) + "-" + c.label);
  SessionRig r({"--record", record});
  Terminal& t = r.t;
  WriteFileBytes(r.Path("up.bin"), std::string(16, 'u'));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("U0,6000.");  // 6.25 s of upload at 9600 baud
  t.Pump(500);
  const auto start = std::chrono::steady_clock::now();
  t.Send(c.key);
  for (const auto& [prompt, answer] : c.answers) r.Answer(prompt, answer);
  if (c.sent.empty()) {
    ASSERT_TRUE(t.WaitForText("The board is still sending: ^S not sent", 10000)) << t.ScreenText();
    // In the order drawn (the stream scrolls them away soon).
    const std::string& out = t.Output();
    const size_t error = out.find("Receive Error: SysVars & SysByts");
    const size_t table = out.find("SysByt 65324", error == std::string::npos ? 0 : error);
    const size_t note = out.find("The board is still sending: ^S not sent");
    ASSERT_NE(error, std::string::npos);
    EXPECT_NE(table, std::string::npos);
    EXPECT_LT(table, note);
    EXPECT_EQ(FileBytes(record).find("U65280,98."), std::string::npos);
  } else {
    ASSERT_TRUE(t.WaitUntil([&] { return FileBytes(record).find(c.sent) != std::string::npos; }))
        << FileBytes(record);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
    EXPECT_EQ(RowHolding(t, "The board is still sending"), 0) << t.ScreenText();
  }
  std::filesystem::remove(record);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(RepliesE2E, KeyDuringAStream, testing::Values(
    UnreadCase{"ViewMemory", "\x16", {{"Dump start address: ", "4096"},
                                      {"   Number of bytes: ", "16"}}, "M4,4096,16,0,0.E"},
    UnreadCase{"TavVersion", "\x15", {}, ".H.D65320,8,"},
    UnreadCase{"TransmitFromDisk", "\x14", {{"Name of file to read from: ", "up.bin"},
                                            {"Enter TAV load start address in decimal: ",
                                             "20000"}}, "D20000,16." + std::string(16, 'u')},
    UnreadCase{"SysVariablesWithheld", "\x13", {}, ""}),
    [](const testing::TestParamInfo<UnreadCase>& info) { return std::string(info.param.label); });
// clang-format on

// The prompt of a dialog comes at once after a typed key, without the wait for its echo: the
// board's answer to the key, 150 ms late, is not above the prompt, but goes the terminal's way
// before the dialog's command, into the log whole.
class PromptAfterAKey : public testing::TestWithParam<const char*> {};

TEST_P(PromptAfterAKey, ComesWithoutWaitingForTheEcho) {
  const std::string key = GetParam();
  SessionRig r({"--no-pacing", "--delay-ms", "150"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("p.log");
  const std::string prompt = key == "\x04" ? "Start address: " : "Name of file to write to: ";
  t.Send("H" + key);
  ASSERT_TRUE(t.WaitForText(prompt)) << t.ScreenText();
  t.Pump(400);  // the answer has come meanwhile, but the dialog holds it
  EXPECT_EQ(RowHolding(t, "TAV-BIOS 2.0 ready"), 0) << t.ScreenText();
  if (key == "\x04") {
    t.Send("4096\r");
  } else {
    t.Send("mem.bin\r");
    r.Answer("Start address for upload (decimal): ", "2048");
    r.Answer("Number of bytes to upload: ", "16");
  }
  EXPECT_EQ(LogOf(r, "p.log", 20), "TAV-BIOS 2.0 ready\r\n");
  if (key == "\x12") {
    ASSERT_TRUE(t.WaitUntil([&] { return r.File("mem.bin").size() == 16; })) << t.ScreenText();
    EXPECT_EQ(r.File("mem.bin"), kMemory.substr(2048, 16));
  } else {
    ASSERT_TRUE(t.WaitUntil([&] { return TableOf(t, 4096); })) << t.ScreenText();
  }
}

INSTANTIATE_TEST_SUITE_P(RepliesE2E, PromptAfterAKey, testing::Values("\x04", "\x12"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 4 ? "Table" : "Receive");
                         });

}  // namespace
}  // namespace tav::e2e
