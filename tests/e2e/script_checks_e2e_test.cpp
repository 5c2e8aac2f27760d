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
             "Vector to PubPro: 1 bytes came in answer to U100,2., 2 asked",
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
             "20 bytes came in answer to U4096,16., only 16 asked; all kept in",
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

}  // namespace
}  // namespace tav::e2e
