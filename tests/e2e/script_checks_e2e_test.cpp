// The commands for scripts never report success on wrong data, never send what was not asked,
// never destroy a file, and always end: each case against tavsim on a pseudo-terminal, with every
// byte the board received checked from tavsim's --record (the same cases behind a real ser2net
// are in script_line_e2e_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/script_fixture.h"
#include "e2e/script_rig.h"
#include "e2e/session_rig.h"
#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

// A tavsim whose received bytes are recorded, with a directory for the command's files.
struct RecordedBoard {
  explicit RecordedBoard(std::vector<std::string> options)
      : records(MakeRecordDir()),
        sim(WithRecord(std::move(options), records + "/wire")),
        dir(SessionRig::MakeDir(sim.Dir() + "/work")) {}
  ~RecordedBoard() { fs::remove_all(records); }
  static std::string MakeRecordDir() {
    std::string d = (fs::temp_directory_path() / "tav-checks-XXXXXX").string();
    if (mkdtemp(d.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return d;
  }
  static std::vector<std::string> WithRecord(std::vector<std::string> o, const std::string& path) {
    o.insert(o.end(), {"--record", path});
    return o;
  }
  std::string Wire() const { return FileBytes(records + "/wire"); }
  CommandResult Run(std::vector<std::string> args) {
    for (std::string& a : args)
      if (a == "DEV") a = sim.Link();
    return RunScript(dir, std::move(args));
  }

  std::string records;
  Simulator sim;
  std::string dir;
};

struct Case {
  const char* name;
  std::vector<std::string> board;  // tavsim's options
  std::vector<std::string> args;   // DEV stands for the board's device
  int status;
  std::string said;  // in the failure line
  std::string wire;  // everything the board received
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class WrongAnswers : public testing::TestWithParam<Case> {};

// Each wrong answer is its status, its count in the line, and nothing sent after it; no file is
// written.
TEST_P(WrongAnswers, AreNeverASuccess) {
  const Case& c = GetParam();
  std::vector<std::string> board = {"--no-pacing"};
  board.insert(board.end(), c.board.begin(), c.board.end());
  RecordedBoard b(board);
  // The files the cases name: a file too large for its place, a FIFO, a link to a device node.
  WriteFileBytes(b.dir + "/big.bin", std::string(10000, 'x'));
  ASSERT_EQ(mkfifo((b.dir + "/fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", b.dir + "/null");
  const CommandResult r = b.Run(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Nothing on stdout but, for --json, the failure in its envelope.
  if (std::find(c.args.begin(), c.args.end(), "--json") == c.args.end()) {
    EXPECT_EQ(r.out, "");
  } else {
    EXPECT_TRUE(r.out.starts_with("{\"schema\": 1, ")) << r.out;
    EXPECT_NE(r.out.find("\"status\": " + std::to_string(c.status) + ", \"error\": \""),
              std::string::npos)
        << r.out;
  }
  // One failure line, at column 0 after whatever the board sent (escaped on stderr), saying it.
  const size_t at = r.err.find("tavterm: ");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("tavterm: ", at + 1), std::string::npos) << r.err;
  EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n') << r.err;
  EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find(c.said), std::string::npos) << r.err;
  EXPECT_EQ(b.Wire(), c.wire);
  EXPECT_FALSE(fs::exists(b.dir + "/F"));
  // A failed upload keeps what came beside FILE; nothing else leaves a partial file.
  EXPECT_EQ(fs::exists(b.dir + "/F.partial"),
            c.said.find("kept in F.partial") != std::string::npos);
  // Nothing was made in a refused name's place.
  EXPECT_TRUE(fs::is_fifo(b.dir + "/fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists(b.dir + "/.partial"));
}

const std::string kVector = "U100,2.\r";
const std::string kList = "U8192,52.\r";

INSTANTIATE_TEST_SUITE_P(
    Checked, WrongAnswers,
    testing::Values(
        Case{"ShortVector",
             {"--reply", "U100,2.=1"},
             {"query", "DEV", "version"},
             3,
             "Vector to PubPro: 1 byte came in answer to U100,2., 2 asked",
             kVector},
        Case{"ShortList",
             {"--reply", "U8192,52.=8"},
             {"query", "DEV", "version"},
             3,
             "PubPro List: 8 bytes came in answer to U8192,52., 52 asked",
             kVector + kList},
        Case{"ShortListForProcedures",
             {"--reply", "U8192,52.=20"},
             {"query", "DEV", "procedures", "--json"},
             3,
             "20 bytes came",
             kVector + kList},
        Case{"ExtendedVersionCutShort",
             {"--reply", "AVer.=5"},
             {"query", "DEV", "extended-version"},
             3,
             "ended early, after 5 bytes without its line end",
             "AVer."},
        Case{"WordsCutShort",
             {"--reply", "AList,N.=20"},
             {"query", "DEV", "words"},
             3,
             "ended early, after 20 bytes",
             "AList,N."},
        Case{"SystemBlockTooLong",
             {"--reply", "U65280,98.=99"},
             {"query", "DEV", "variables"},
             3,
             "99 bytes came in answer to U65280,98., only 98 asked",
             "U65280,98."},
        Case{"BlockTooLong",
             {"--reply", "U4096,512.=600"},
             {"block", "DEV", "4096", "-o", "F"},
             3,
             "600 bytes came in answer to U4096,512., only 512 asked",
             "U4096,512."},
        Case{"UploadTooLong",
             {"--reply", "U4096,16.=20"},
             {"receive", "DEV", "4096", "16", "F"},
             3,
             "20 bytes came in answer to U4096,16., only 16 asked; all kept in F.partial",
             "U4096,16."},
        Case{"DownloadPastTheEndOfMemory",
             {},
             {"send", "DEV", "60000", "big.bin"},
             2,
             "big.bin holds 10000 bytes, but from 60000 on the board has room for 5536",
             ""},
        Case{"ReceiveIntoADirectory",
             {},
             {"receive", "DEV", "0", "2048", "."},
             6,
             ". is a directory",
             ""},
        Case{"ReceiveIntoNoName",
             {},
             {"receive", "DEV", "0", "16", ""},
             2,
             "the file name is empty",
             ""},
        Case{
            "ReceiveIntoAFifo", {}, {"receive", "DEV", "0", "10", "fifo"}, 6, "fifo is a FIFO", ""},
        Case{"ReceiveIntoADeviceNode",
             {},
             {"receive", "DEV", "0", "10", "null"},
             6,
             "null is a symbolic link to something that is a character device",
             ""},
        Case{"MalformedDevice",
             {},
             {"query", "rfc2217://127.0.0.1", "version"},
             2,
             "rfc2217://127.0.0.1",
             ""},
        Case{"MissingDevice", {}, {"query", "no-such-tty", "version"}, 1, "no-such-tty", ""}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// What the board sends as its line opens (a boot banner) is board output on stderr; the reply
// after it is whole and exact.
TEST(ScriptChecksE2E, ABannerAtTheOpeningIsNoPartOfAReply) {
  RecordedBoard b({"--no-pacing", "--banner", "TAV boot\\r\\n> "});
  CommandResult r = b.Run({"receive", "DEV", "4096", "16", "F"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(b.dir + "/F"), kMemory.substr(4096, 16));
  EXPECT_EQ(r.err, "TAV boot\\x0D\\n\n> \n");  // escaped, and its line ended
  r = b.Run({"query", "DEV", "extended-version", "--json"});
  EXPECT_EQ(ResultData(r.out), "{\"extended-version\": \"TAV-BIOS Ext-A V2.03 (tavsim)\"}");
  r = b.Run({"block", "DEV", "4096", "--format", "csv"});
  EXPECT_TRUE(r.out.starts_with("address,value\n4096,128\n")) << r.out.substr(0, 40);
}

// A symbolic link to a regular file writes the file it names; - is stdout for receive and stdin
// for send.
TEST(ScriptChecksE2E, LinksAreFollowedAndDashIsStandardInputOrOutput) {
  RecordedBoard b({"--no-pacing"});
  WriteFileBytes(b.dir + "/real.bin", "old");
  fs::create_symlink("real.bin", b.dir + "/link.bin");
  CommandResult r = b.Run({"receive", "DEV", "0", "16", "link.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(b.dir + "/link.bin"));
  EXPECT_EQ(FileBytes(b.dir + "/real.bin"), kMemory.substr(0, 16));
  r = b.Run({"receive", "DEV", "4096", "8", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kMemory.substr(4096, 8));
  WriteFileBytes(b.dir + "/in.bin", "stdin bytes");
  ScriptRun send(b.dir, {"send", b.sim.Link(), "30000", "-"}, b.dir + "/in.bin");
  r = send.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  r = b.Run({"receive", "DEV", "30000", "11", "-"});
  EXPECT_EQ(r.out, "stdin bytes");
}

// Replies end when whole; a board later than the key's wait fails, unless --timeout gives it time.
TEST(ScriptChecksE2E, ALateBoardGetsTheTimeoutItIsGiven) {
  RecordedBoard b({"--no-pacing", "--delay-ms", "300"});
  CommandResult r = b.Run({"query", "DEV", "procedures"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(b.Wire(), kVector);  // no list command after the missing vector
  r = b.Run({"query", "DEV", "procedures", "--timeout", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Every ending signal ends every command at once, with one line saying what was kept.
TEST(ScriptChecksE2E, SignalsEndEveryCommand) {
  struct Run {
    std::vector<std::string> args;
    int sig;
    std::string said;
  };
  const Run runs[] = {
      {{"query", "DEV", "variables"}, SIGTERM, "Terminated ended the query; nothing written"},
      {{"block", "DEV", "4096"}, SIGTERM, "Terminated ended the block; nothing written"},
      {{"receive", "DEV", "0", "4096", "F"}, SIGHUP, "Hangup ended the receive; kept in"},
  };
  for (const Run& run : runs) {
    RecordedBoard b({"--delay-ms", "3000"});  // the answer would take 3 s and more
    std::vector<std::string> args = run.args;
    args[1] = b.sim.Link();
    ScriptRun command(b.dir, args);
    command.Pump(800);  // past the settle time: the command is out, its answer awaited
    const auto sent = std::chrono::steady_clock::now();
    command.Signal(run.sig);
    const CommandResult r = command.Wait();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(r.status, 128 + run.sig) << r.err;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << args[0];
    EXPECT_NE(r.err.find(run.said), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A board that answers late with bytes from 0x80 on: on stderr they are escaped, their line is
// ended, and the failure line starts at column 0.
TEST(ScriptChecksE2E, LateBoardBytesOnStderrAreEscapedAndEndTheirLine) {
  RecordedBoard b({"--delay-ms", "700"});  // paced: the sine's bytes come until after the window
  const CommandResult r = b.Run({"block", "DEV", "4096"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("\\x80\\x83\\x86"), std::string::npos) << r.err.substr(0, 80);
  for (unsigned char ch : r.err) EXPECT_LT(ch, 0x80);
  const size_t at = r.err.find("tavterm: block: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.err[at - 1], '\n');
}

// A port another program holds is status 8, named; --wait-lock waits for it.
TEST(ScriptChecksE2E, AHeldPortIsItsOwnStatusAndCanBeWaitedFor) {
  RecordedBoard b({"--no-pacing"});
  ScriptRun holder(b.dir, {"capture", b.sim.Link(), "--seconds", "2"});
  holder.Pump(300);
  CommandResult r = b.Run({"query", "DEV", "extended-version"});
  EXPECT_EQ(r.status, 8) << r.err;
  EXPECT_NE(r.err.find("held by another program"), std::string::npos) << r.err;
  r = b.Run({"query", "DEV", "extended-version", "--wait-lock", "10"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(holder.Wait().status, 0);
}

// A disk that fills up: the receive says how much FILE.partial holds; a PNG that cannot be
// written whole leaves neither itself nor its partial file.
TEST(ScriptChecksE2E, AFullDiskIsToldWithWhatTheFileHolds) {
  RecordedBoard b({"--no-pacing"});
  ScriptRun receive(b.dir, {"receive", b.sim.Link(), "0", "65536", "F"}, "/dev/null", 32768);
  CommandResult r = receive.Wait();
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("F.partial holds 32768 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(FileBytes(b.dir + "/F.partial"), kMemory.substr(0, 32768));
  EXPECT_FALSE(fs::exists(b.dir + "/F"));
  ScriptRun png(b.dir, {"block", b.sim.Link(), "4096", "--format", "png", "-o", "x.png"},
                "/dev/null", 1000);
  r = png.Wait();
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("x.png not written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(b.dir + "/x.png"));
  EXPECT_FALSE(fs::exists(b.dir + "/x.png.partial"));
}

TEST(ScriptChecksE2E, AMisspeltCommandIsNamedAndHelpListsTheCommands) {
  RecordedBoard b({"--no-pacing"});
  CommandResult r = b.Run({"recieve", "DEV", "0", "16", "F"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tavterm: unknown command 'recieve' (did you mean receive?)\n"
            "Try 'tavterm --help'.\n");
  EXPECT_EQ(b.Wire(), "");
  r = b.Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"receive", "send", "query", "block", "capture"})
    EXPECT_NE(r.out.find(std::string("tavterm ") + word + " DEVICE"), std::string::npos) << word;
}

}  // namespace
}  // namespace tav::e2e
