// The commands for scripts on a line that is paced, lost or behind a network server: the progress
// line only on a terminal, a board or server vanishing mid-transfer (exactly what came is kept,
// and the count said), every command over rfc2217:// against a real ser2net, scripted servers
// that close at every moment of a command, and a signal during a send over the network.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/raw_server.h"
#include "e2e/script_fixture.h"
#include "e2e/script_rig.h"
#include "e2e/ser2net_rig.h"
#include "e2e/session_rig.h"
#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

struct PacedBoardE2E : ScriptE2E {
  PacedBoardE2E() : ScriptE2E({}) {}
};

TEST_F(PacedBoardE2E, ProgressOnAStderrThatIsATerminalOnly) {
  Terminal t(Program{{TAVTERM_BIN, "receive", sim.Link(), "0", "2048", "m.bin"}, {}, 25, 80, dir});
  // Redrawn on one line while it runs: bytes, rate, time left.
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(1).find(" s left") != std::string::npos; }))
      << t.ScreenText();
  EXPECT_TRUE(t.RowText(1).starts_with("receive m.bin  ")) << t.RowText(1);
  EXPECT_EQ(t.WaitExit(10000), 0);
  EXPECT_TRUE(t.RowText(1).starts_with("receive m.bin  2048 / 2048 bytes  ")) << t.RowText(1);
  EXPECT_EQ(t.RowText(2), Blank(80));
  Terminal quiet(
      Program{{TAVTERM_BIN, "receive", "-q", sim.Link(), "0", "16", "q.bin"}, {}, 25, 80, dir});
  EXPECT_EQ(quiet.WaitExit(10000), 0);
  EXPECT_EQ(quiet.RowText(1), Blank(80));
  EXPECT_EQ(FileBytes(Path("q.bin")), kMemory.substr(0, 16));
}

TEST_F(PacedBoardE2E, ABoardVanishingMidReceiveLeavesExactlyWhatCame) {
  ScriptRun run(dir, {"receive", sim.Link(), "0", "8192", "mem.bin", "--board-output", "out.txt"});
  run.Pump(1500);  // about 1400 bytes at 9600 baud
  sim.Kill();
  const CommandResult r = run.Wait();
  EXPECT_EQ(r.status, 5) << r.err;
  const std::string kept = KeptPrefix("mem.bin.partial", 8192);
  EXPECT_EQ(r.err, "tavterm: receive: " + std::to_string(kept.size()) +
                       " of 8192 bytes came before the line was lost; kept in mem.bin.partial\n");
}

TEST_F(PacedBoardE2E, ABoardVanishingMidSendSaysHowMuchWentOut) {
  // A board that stopped reading: the line's buffers fill, and the send waits on them.
  WriteFileBytes(Path("big.bin"), std::string(65536, 'x'));  // all the board's memory
  sim.Pause();
  ScriptRun run(dir, {"send", sim.Link(), "0", "big.bin"});
  run.Pump(1500);
  sim.Kill();
  const CommandResult r = run.Wait();
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find(" of 65536 bytes of big.bin went out before the line was lost"),
            std::string::npos)
      << r.err;
}

// A board that stopped reading, and then an ending signal: the send does not wait out the line's
// write limit, it ends within half a second with 128+N and the count that went out.
TEST_F(PacedBoardE2E, ASignalEndsASendToABoardThatStoppedReading) {
  WriteFileBytes(Path("big.bin"), std::string(65536, 'x'));
  sim.Pause();
  ScriptRun run(dir, {"send", sim.Link(), "0", "big.bin"});
  run.Pump(1500);  // the line's buffers full, the send waiting on them
  run.Signal(SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  const CommandResult r = run.Wait(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(500));
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find(" of 65536 bytes of big.bin went out before "), std::string::npos) << r.err;
  sim.Resume();
}

// The same commands against the board behind a real ser2net, over rfc2217://.
struct NetworkScriptE2E : ScriptE2E {
  explicit NetworkScriptE2E(std::vector<std::string> options = {"--no-pacing"})
      : ScriptE2E(std::move(options)), server(sim.Dir(), sim.Link(), Ser2net::Accepter::kRfc2217) {}
  void SetUp() override { ASSERT_TRUE(server.Started()); }
  Ser2net server;
};

TEST_F(NetworkScriptE2E, TransfersQueriesBlockAndCaptureOverRfc2217) {
  const std::string device = server.Device();
  CommandResult r = Run({"receive", device, "0", "65280", "mem.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(Path("mem.bin")), kMemory);

  std::mt19937 random(2217);
  std::string bytes(3000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  WriteFileBytes(Path("image.bin"), bytes);
  r = Run({"send", device, "40000", "image.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"receive", device, "40000", "3000", "back.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(Path("back.bin")), bytes);

  // The same answers as on the local line.
  for (const char* what : {"procedures", "version", "extended-version", "words"}) {
    const CommandResult net = Run({"query", device, what, "--json"});
    const CommandResult local = Run({"query", sim.Link(), what, "--json"});
    EXPECT_EQ(net.status, 0) << what << net.err;
    EXPECT_EQ(ResultData(net.out), ResultData(local.out)) << what;
    ExpectValid(net.out);
  }
  r = Run({"block", device, "4352", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("address,value\n4352,0\n4353,1\n")) << r.out.substr(0, 40);
  EXPECT_TRUE(
      r.out.ends_with("4863," + std::to_string(static_cast<unsigned char>(kMemory[4863])) + "\n"));

  r = Run({"capture", device, "--send", "E8704.", "--until", "\r\n", "--seconds", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "TAV-BIOS V2.0 (tavsim)\r\n");
}

// A board behind ser2net that prints a banner as its line opens: the banner is board output, the
// replies after it whole and exact.
struct BannerNetworkScriptE2E : NetworkScriptE2E {
  BannerNetworkScriptE2E() : NetworkScriptE2E({"--no-pacing", "--banner", "TAV boot\\r\\n> "}) {}
};

TEST_F(BannerNetworkScriptE2E, TheBannerIsNoPartOfAnyReply) {
  const std::string device = server.Device();
  CommandResult r = Run({"receive", device, "4096", "16", "F"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(Path("F")), kMemory.substr(4096, 16));
  EXPECT_NE(r.err.find("TAV boot"), std::string::npos) << r.err;
  r = Run({"query", device, "extended-version", "--json"});
  EXPECT_EQ(ResultData(r.out), "{\"extended-version\": \"TAV-BIOS Ext-A V2.03 (tavsim)\"}")
      << r.err;
  r = Run({"block", device, "4096", "--format", "csv"});
  EXPECT_TRUE(r.out.starts_with("address,value\n4096,128\n")) << r.out.substr(0, 40) << r.err;
}

// A server whose device is missing takes the connection, says so and closes it: never a
// success, and its words are what the line says, over raw TCP and over RFC 2217.
TEST(ServerWithoutDeviceE2E, IsALostLineWithTheServersWords) {
  Simulator unused({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(unused.Dir() + "/work");
  for (const auto accepter : {Ser2net::Accepter::kRaw, Ser2net::Accepter::kRfc2217}) {
    Ser2net server(unused.Dir(), unused.Dir() + "/no-such-device", accepter);
    ASSERT_TRUE(server.Started());
    const CommandResult r = RunScript(dir, {"receive", server.Device(), "0", "10", "F"});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find("\"Device open failure"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("another user"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/F"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/F.partial"));
  }
}

struct PacedNetworkScriptE2E : NetworkScriptE2E {
  PacedNetworkScriptE2E() : NetworkScriptE2E({}) {}
};

TEST_F(PacedNetworkScriptE2E, TheServerVanishingMidReceiveLeavesExactlyWhatCame) {
  ScriptRun run(dir, {"receive", server.Device(), "0", "8192", "mem.bin"});
  run.Pump(1500);
  server.Kill();
  const CommandResult r = run.Wait();
  EXPECT_EQ(r.status, 5) << r.err;
  const std::string kept = KeptPrefix("mem.bin.partial", 8192);
  EXPECT_NE(
      r.err.find(std::to_string(kept.size()) + " of 8192 bytes came before the line was lost"),
      std::string::npos)
      << r.err;
}

// Scripted raw TCP servers, each closing at another moment of a command: a loss at any moment
// fails it with 5 and sends nothing more, no command reconnects, bytes of one connection never
// count for another, and what came before the close is kept and counted.
std::string Pattern(size_t n) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

// Drips a byte every 50 ms for a second and closes (a ser2net still releasing its device); a
// later connection is told the port is in use, as ser2net tells it.
void DripsThenCloses(RawServer& server, int n, int fd) {
  if (n > 1) {
    RawServer::Write(fd, "Port's device already in use\r\nTA");
    server.Hold();
    return;
  }
  for (int i = 0; i < 20; ++i) {
    RawServer::Write(fd, ".");
    server.Read(fd, 50);
  }
}

// Answers the command with `bytes`, and closes at once.
RawServer::Serve AnswersThenCloses(std::string command, std::string bytes) {
  return [command, bytes](RawServer& server, int, int fd) {
    if (server.ReadUntil(fd, command, 10000)) RawServer::Write(fd, bytes);
  };
}

struct LossCase {
  const char* label;
  RawServer::Serve serve;
  std::vector<std::string> args;  // after the command word, the device first
  int status;
  std::string err;            // in stderr
  std::string file, content;  // a file the command leaves, and what it holds ("": none left)
  bool sendsNothing = false;  // the server never gets a byte
};

void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.label;
}

class ServerClosing : public testing::TestWithParam<LossCase> {};

TEST_P(ServerClosing, EndsTheCommandOnItsOwnConnection) {
  const LossCase& c = GetParam();
  Simulator unused({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(unused.Dir() + "/work");
  WriteFileBytes(dir + "/up.bin", Pattern(3000));
  RawServer server(c.serve);
  std::vector<std::string> args = c.args;
  args.insert(args.begin() + 1, server.Device());
  const CommandResult r = RunScript(dir, args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_EQ(server.Connections(), 1);
  if (c.sendsNothing) {
    EXPECT_EQ(server.Received(), "");
  }
  if (!c.file.empty()) {
    EXPECT_EQ(FileBytes(dir + "/" + c.file), c.content) << c.file;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ScriptLineE2E, ServerClosing, testing::Values(
    LossCase{"ReceiveLostInTheQuietWait", DripsThenCloses, {"receive", "0", "16", "f.bin", "--settle", "0"}, 5,
             "tavterm: receive: the line was lost: U0,16. not sent", "", "", true},
    LossCase{"SendLostInTheQuietWait", DripsThenCloses, {"send", "0", "up.bin", "--settle", "0"}, 5,
             "tavterm: send: the line was lost: D0,3000. not sent", "", "", true},
    LossCase{"QueryLostInTheQuietWait", DripsThenCloses, {"query", "version", "--settle", "0"}, 5,
             "the line was lost: ", "", "", true},
    LossCase{"WholeUploadRightBeforeTheClose", AnswersThenCloses("U0,16.", Pattern(16)),
             {"receive", "0", "16", "f.bin"}, 5, "", "f.bin.partial", Pattern(16)},
    LossCase{"PartOfTheUploadBeforeTheClose", AnswersThenCloses("U0,64.", Pattern(20)),
             {"receive", "0", "64", "f.bin"}, 5,
             "20 of 64 bytes came before the line was lost; kept in f.bin.partial",
             "f.bin.partial", Pattern(20)},
    LossCase{"WholeBlockRightBeforeTheClose", AnswersThenCloses("U4096,512.", Pattern(512)),
             {"block", "4096", "--format", "csv", "--output", "b.csv"}, 5,
             "the line was lost after U4096,512.", "", ""},
    LossCase{"ShortBlockBeforeTheClose", AnswersThenCloses("U4096,512.", Pattern(100)),
             {"block", "4096"}, 5, "the line was lost after U4096,512.", "", ""}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.label); });
// clang-format on

// Board output on stderr: every byte from 0x80 up is escaped (the board's text is code page
// 437), never written raw (0x9B is a terminal's CSI).
TEST(ScriptLineE2E, BoardOutputBytesThatAreNoUtf8AreEscapedOnStderr) {
  Simulator unused({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(unused.Dir() + "/work");
  RawServer server([](RawServer& s, int, int fd) {
    RawServer::Write(fd,
                     "\x9b"
                     "2J caf\xc3\xa9 \xe9\r\n");
    s.Hold();
  });
  const CommandResult r = RunScript(dir, {"query", server.Device(), "extended-version"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("\\x9B2J caf\\xC3\\xA9 \\xE9\\x0D\\n\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x9b'), std::string::npos);
}

// SIGINT or SIGTERM during a send over the network, to a server that takes the bytes or to one
// stopped dead: the send ends within half a second with 128+N, saying what went out.
TEST(ScriptLineE2E, ASignalEndsASendOverTheNetworkAtOnce) {
  Simulator sim({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(sim.Dir() + "/work");
  WriteFileBytes(dir + "/up.bin", Pattern(30000));
  RawServer raw([](RawServer& s, int, int fd) {
    while (!s.Stopping() && s.Read(fd, 100).size() < 100000) {
    }
  });
  Ser2net stopped(sim.Dir(), sim.Link(), Ser2net::Accepter::kRfc2217);
  ASSERT_TRUE(stopped.Started());
  for (const bool dead : {false, true}) {
    SCOPED_TRACE(dead);
    const std::string device = dead ? stopped.Device() : raw.Device();
    ScriptRun run(dir, {"send", device, "0", "up.bin"});
    run.Pump(1500);
    if (dead) stopped.Pause();
    run.Pump(dead ? 2000 : 0);
    const int sig = dead ? SIGTERM : SIGINT;
    run.Signal(sig);
    const auto signalled = std::chrono::steady_clock::now();
    const CommandResult r = run.Wait(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(500));
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_NE(r.err.find(" of 30000 bytes of up.bin went out before "), std::string::npos) << r.err;
    stopped.Resume();
  }
}

// A connect that hangs (the server's backlog full, its SYNs unanswered) gives way to SIGINT too.
TEST(ScriptLineE2E, ASignalEndsAConnectThatHangs) {
  Simulator unused({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(unused.Dir() + "/work");
  FullBacklog server;
  ScriptRun run(dir, {"query", server.Device(), "version"});
  run.Pump(1500);
  run.Signal(SIGINT);
  const auto signalled = std::chrono::steady_clock::now();
  const CommandResult r = run.Wait(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(500));
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
}

// A line lost while it settles after the opening: nothing is sent.
TEST(ScriptLineE2E, ALossWhileThePortSettlesSendsNothing) {
  Simulator unused({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(unused.Dir() + "/work");
  RawServer server(DripsThenCloses);
  const CommandResult r = RunScript(dir, {"receive", server.Device(), "0", "16", "f.bin"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("the line was lost as the port opened"), std::string::npos) << r.err;
  EXPECT_EQ(server.Received(), "");
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
}  // namespace tav::e2e
