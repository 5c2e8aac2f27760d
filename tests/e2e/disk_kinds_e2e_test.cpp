// The disk dialogs against tavsim with every kind of file typed as the name: what each takes,
// what it refuses with which bar (never waiting on a FIFO), that nothing on disk changes that
// should not, a raw log appended to whatever it ends in, an ending signal while a FIFO's name is
// in a dialog, names that differ only in case, and names typed with umlauts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "e2e/board_image.h"
#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kMemory = BoardMemoryAtStart();
const std::string kAccessError = "Path/File access error";
const std::string kAlreadyOpen = "File already open";

// The directory's files: a regular one, a FIFO nobody reads or writes, a link to the user's
// terminal, a directory, and the session log "s.log" (open, holding "hi") with a link to it.
void MakeFiles(SessionRig& r) {
  WriteFileBytes(r.Path("plain.bin"), "plain");
  ASSERT_EQ(::mkfifo(r.Path("pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/tty", r.Path("tty-link"));
  fs::create_directory(r.Path("dir"));
  WriteFileBytes(r.Path("dir/inside"), "x");
  fs::create_symlink("s.log", r.Path("log-link"));
}

struct KindCase {
  const char* label;
  std::string key;    // Ctrl-R, Ctrl-T or Ctrl-L
  std::string typed;  // the name given at the dialog's first prompt
  std::string bar;    // the failure bar; empty when the file is taken
  // Afterwards, once "z" has been typed and echoed:
  bool logLit;
  std::string logBytes;    // of s.log
  std::string plainBytes;  // of plain.bin
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.label;
}

class FileKinds : public testing::TestWithParam<KindCase> {};

TEST_P(FileKinds, EachDialogTakesOrRefusesTheFileAndTheSessionGoesOn) {
  const KindCase& c = GetParam();
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  MakeFiles(r);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("s.log");
  t.Send("hi");
  ASSERT_TRUE(t.WaitUntil([&] { return r.File("s.log") == "hi"; })) << t.ScreenText();

  t.Send(c.key);
  const std::string prompt = c.key == "\x12"   ? "Name of file to write to: "
                             : c.key == "\x14" ? "Name of file to read from: "
                                               : "Name of Log-File: ";
  r.Answer(prompt, c.typed);
  if (!c.bar.empty()) {
    ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, c.bar); })) << t.ScreenText();
    t.Send("k");
  } else if (c.key == "\x12") {
    r.Answer("Start address for upload (decimal): ", "2048");
    r.Answer("Number of bytes to upload: ", "16");
  } else if (c.key == "\x14") {
    r.Answer("Enter TAV load start address in decimal: ", "30000");
  }
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); })) << t.ScreenText();
  EXPECT_EQ(LogLit(t), c.logLit);
  t.Send("z");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9) == PaddedRow("zz"); })) << t.ScreenText();
  t.Pump(100);

  EXPECT_EQ(r.File("s.log"), c.logBytes);
  EXPECT_EQ(r.File("plain.bin"), c.plainBytes);
  EXPECT_TRUE(fs::is_fifo(r.Path("pipe")));
  EXPECT_EQ(r.File("dir/inside"), "x");
  EXPECT_TRUE(fs::is_symlink(r.Path("tty-link")));
  EXPECT_TRUE(t.Running());
}

const std::string kReceive = "\x12", kTransmit = "\x14", kLog = "\x0c";
const std::string kReceived = kMemory.substr(2048, 16);

// clang-format off
INSTANTIATE_TEST_SUITE_P(DiskE2E, FileKinds, testing::Values(
    KindCase{"ReceiveRegular",     kReceive,  "plain.bin", "",           true,  "hiz", kReceived},
    KindCase{"ReceiveFifo",        kReceive,  "pipe",      kAccessError, true,  "hiz", "plain"},
    KindCase{"ReceiveTtyLink",     kReceive,  "tty-link",  kAccessError, true,  "hiz", "plain"},
    KindCase{"ReceiveDirectory",   kReceive,  "dir",       kAccessError, true,  "hiz", "plain"},
    KindCase{"ReceiveOpenLog",     kReceive,  "s.log",     kAlreadyOpen, true,  "hiz", "plain"},
    KindCase{"ReceiveLinkToLog",   kReceive,  "log-link",  kAlreadyOpen, true,  "hiz", "plain"},
    KindCase{"TransmitRegular",    kTransmit, "plain.bin", "",           true,  "hiz", "plain"},
    KindCase{"TransmitFifo",       kTransmit, "pipe",      kAccessError, true,  "hiz", "plain"},
    KindCase{"TransmitTtyLink",    kTransmit, "tty-link",  kAccessError, true,  "hiz", "plain"},
    KindCase{"TransmitDirectory",  kTransmit, "dir",       kAccessError, true,  "hiz", "plain"},
    KindCase{"TransmitOpenLog",    kTransmit, "s.log",     kAlreadyOpen, true,  "hiz", "plain"},
    KindCase{"TransmitLinkToLog",  kTransmit, "log-link",  kAlreadyOpen, true,  "hiz", "plain"},
    // Ctrl-L closes the log before it opens the new one, so the log's own name is taken again.
    KindCase{"LogRegular",         kLog,      "plain.bin", "",           true,  "hi",  "plainz"},
    KindCase{"LogFifo",            kLog,      "pipe",      kAccessError, false, "hi",  "plain"},
    KindCase{"LogTtyLink",         kLog,      "tty-link",  kAccessError, false, "hi",  "plain"},
    KindCase{"LogDirectory",       kLog,      "dir",       kAccessError, false, "hi",  "plain"},
    KindCase{"LogOpenLog",         kLog,      "s.log",     "",           true,  "hiz", "plain"},
    KindCase{"LogLinkToLog",       kLog,      "log-link",  "",           true,  "hiz", "plain"}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });
// clang-format on

// A raw log holding end-of-file marks, one of them its last byte, reopened: the old bytes stay as
// they were and the new ones follow them, each time it is opened again.
TEST(DiskE2E, ARawLogIsAppendedToWhateverItEndsIn) {
  SessionRig r({"--echo", "--no-pacing"});
  Terminal& t = r.t;
  std::string old;
  for (int i = 0; i < 600; ++i) old.push_back(static_cast<char>(i % 7 == 0 ? 0x1A : i & 0xFF));
  old.push_back('\x1A');
  WriteFileBytes(r.Path("raw.log"), old);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  r.OpenLog("raw.log");
  t.Send("ab");
  ASSERT_TRUE(t.WaitUntil([&] { return r.File("raw.log") == old + "ab"; })) << t.ScreenText();
  r.OpenLog("raw.log");
  t.Send("c");
  ASSERT_TRUE(t.WaitUntil([&] { return r.File("raw.log") == old + "abc"; })) << t.ScreenText();
  t.Pump(100);
  EXPECT_EQ(r.File("raw.log"), old + "abc");
}

// SIGTERM while a dialog holds a FIFO's name, typed or refused with its bar waiting for the key:
// the program ends at once (not after some time limit), gives the terminal back and leaves the
// FIFO as it was.
struct SignalCase {
  const char* label;
  std::string key;
  std::string prompt;
  bool enter;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.label;
}

class SignalWithFifoNamed : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalWithFifoNamed, EndsTheProgramWithTheTerminalRestored) {
  const SignalCase& c = GetParam();
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_EQ(::mkfifo(r.Path("pipe").c_str(), 0600), 0);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send(c.key);
  ASSERT_TRUE(t.WaitForText(c.prompt)) << t.ScreenText();
  t.Send(c.enter ? "pipe\r" : "pipe");
  if (c.enter)
    ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, kAccessError); })) << t.ScreenText();
  else
    ASSERT_TRUE(t.WaitForText(c.prompt + "pipe")) << t.ScreenText();
  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitExit(), 128 + SIGTERM);
  ExpectModesRestored(t);
  EXPECT_TRUE(fs::is_fifo(r.Path("pipe")));
}

INSTANTIATE_TEST_SUITE_P(
    DiskE2E, SignalWithFifoNamed,
    testing::Values(SignalCase{"ReceiveTyped", "\x12", "Name of file to write to: ", false},
                    SignalCase{"ReceiveRefused", "\x12", "Name of file to write to: ", true},
                    SignalCase{"TransmitRefused", "\x14", "Name of file to read from: ", true},
                    SignalCase{"LogRefused", "\x0c", "Name of Log-File: ", true}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.label); });

// Ctrl-R on an existing file and on a new name: each keeps what it was through the address and
// count prompts. A dialog that ends there (a signal, a count beyond the board's memory) leaves
// the existing file as it was and no new file; once the command has gone out, the file holds
// what the board sent, and the final note the count without a sign.
struct KeepCase {
  const char* label;
  std::string typed;  // at the name prompt
  std::string count;  // typed at the count prompt; empty: SIGTERM there instead
  bool sent;          // whether the "U" command goes out
  size_t got = 16;    // the bytes the board sends for it
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.label;
}

class ReceiveKeeps : public testing::TestWithParam<KeepCase> {};

TEST_P(ReceiveKeeps, TheFileUntilTheCommandGoesOut) {
  const KeepCase& c = GetParam();
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  const std::string precious = kMemory.substr(8192, 4096);
  WriteFileBytes(r.Path("precious.bin"), precious);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send(kReceive);
  r.Answer("Name of file to write to: ", c.typed);
  ASSERT_TRUE(t.WaitForText("Start address for upload (decimal): ")) << t.ScreenText();
  EXPECT_EQ(r.File("precious.bin"), precious);
  t.Send("2048\r");
  ASSERT_TRUE(t.WaitForText("Number of bytes to upload: ")) << t.ScreenText();
  EXPECT_EQ(r.File("precious.bin"), precious);
  const bool isNew = c.typed != "precious.bin";
  if (c.count.empty()) {
    t.Signal(SIGTERM);
    EXPECT_EQ(t.WaitExit(), 128 + SIGTERM);
    ExpectModesRestored(t);
  } else if (!c.sent) {
    t.Send(c.count + "\r");
    ASSERT_TRUE(t.WaitForText("Number of bytes out of range: " + c.count)) << t.ScreenText();
    t.Pump(300);
  } else {
    t.Send(c.count + "\r");
    const std::string n = std::to_string(c.got);
    const std::string note =
        "Rcv " + std::string(isNew ? "NEW" : "PRECIOUS") + ".BIN  " + n + " / " + n + " bytes  ";
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with(note); })) << t.ScreenText();
    // A count that waits for nothing leaves the board's answer to the loop.
    if (c.got > 0) {
      ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 10000)) << t.ScreenText();
    } else {
      t.Pump(500);
    }
  }
  const std::string received = kMemory.substr(2048, c.sent ? c.got : 0);
  EXPECT_EQ(r.File("precious.bin"), c.sent && !isNew ? received : precious);
  EXPECT_EQ(fs::exists(r.Path("new.bin")), c.sent && isNew);
  if (c.sent && isNew) {
    EXPECT_EQ(r.File("new.bin"), received);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(DiskE2E, ReceiveKeeps, testing::Values(
    KeepCase{"ExistingSignalAtCount", "precious.bin", "",   false},
    KeepCase{"NewSignalAtCount",      "new.bin",      "",   false},
    KeepCase{"ExistingCountTooLarge", "precious.bin", "99999999999", false},
    KeepCase{"NewCountTooLarge",      "new.bin",      "65537",       false},
    KeepCase{"ExistingSent",          "precious.bin", "16", true},
    KeepCase{"NewSent",               "new.bin",      "16", true},
    // The edge case of a count that waits for nothing: once sent, the file is emptied.
    KeepCase{"ExistingNegativeCount", "precious.bin", "-5", true, 0}),
    [](const testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.label); });
// clang-format on

// ^T of a name that two files match but for case sends neither: "File not found", with a line
// under the bars that names both; one of them typed exactly is sent.
TEST(DiskE2E, TransmitNamesTheFilesThatDifferOnlyInCase) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  WriteFileBytes(r.Path("mem.bin"), "lower");
  WriteFileBytes(r.Path("MEM.BIN"), "upper");
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "Mem.Bin");
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, "File not found"); })) << t.ScreenText();
  const int bar = RowHolding(t, "File not found");
  EXPECT_EQ(t.RowText(bar + 2), PaddedRow("Names differing only in case: MEM.BIN mem.bin"));
  t.Send("k");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); })) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "mem.bin");
  ASSERT_TRUE(t.WaitForText("Enter TAV load start address in decimal: ")) << t.ScreenText();
}

// A name typed with an umlaut makes a UTF-8 name on disk, and the listing shows it as typed.
TEST(DiskE2E, TypedUmlautsMakeUtf8NamesAndListingsShowThem) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.Receive("für.bin", "2048", "16");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); })) << t.ScreenText();
  EXPECT_EQ(r.File("f\xC3\xBCr.bin"), kMemory.substr(2048, 16));
  t.Send("\x06");
  r.Answer("Filespec: ", "f*.*");
  ASSERT_TRUE(t.WaitForText("Bytes free")) << t.ScreenText();
  EXPECT_GT(RowStartingWith(t, "für     .bin      "), 0) << t.ScreenText();
}

}  // namespace
}  // namespace tav::e2e
