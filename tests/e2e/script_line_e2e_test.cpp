// The commands for scripts on a line that is paced, lost or behind a network server: the progress
// line only on a terminal, a board or server vanishing mid-transfer (exactly what came is kept,
// and the count said), and every command over rfc2217:// against a real ser2net.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace
}  // namespace tav::e2e
