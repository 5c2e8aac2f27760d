// tavterm against a board on the network: a real ser2net in front of tavsim, reached over
// rfc2217:// (and tcp:// for its raw accepter): the probe, the table view, transfers byte for
// byte, a MiB into the log, the server going away and coming back, a refused connection and a
// second user turned away at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/ser2net_rig.h"
#include "e2e/session_rig.h"

namespace tav::e2e {
namespace {

const std::string kMemory = BoardMemoryAtStart();
const std::string kIoBar = "Device I/O error - data probably lost";

// A tavsim, a ser2net in front of it, and tavterm with COM1 at the ser2net's port, working in a
// directory of the test's own.
struct NetworkRig : SessionDialogs<NetworkRig> {
  explicit NetworkRig(std::vector<std::string> options,
                      Ser2net::Accepter accepter = Ser2net::Accepter::kRfc2217)
      : sim(std::move(options)),
        server(sim.Dir(), sim.Link(), accepter),
        dir(SessionRig::MakeDir(sim.Dir() + "/work")),
        t(SessionRig::In(dir, server.Device())) {}

  Simulator sim;
  Ser2net server;
  std::string dir;
  Terminal t;
};

// What tavsim sends for --random-bytes n --seed s: every value once in a shuffled order, then
// random bytes.
std::string TavsimRandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> values(256);
  std::iota(values.begin(), values.end(), 0);
  std::shuffle(values.begin(), values.end(), random);
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  std::uniform_int_distribution<int> byte(0, 255);
  while (bytes.size() < n) bytes.push_back(static_cast<char>(byte(random)));
  return bytes;
}

TEST(NetworkE2E, ProbeTableViewAndUploadOverRfc2217) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  EXPECT_EQ(t.RowText(9), CentredRow("TAV ready. Responded 'H' with [TAV-BIOS 2.0 ready♪◙]"));

  t.Send("\x04");
  r.Answer("Start address: ", "4096");
  ASSERT_TRUE(t.WaitForText("4096 - Table Display")) << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] {
    return t.RowText(5).starts_with(" 128  131  134  137  140  144  147") &&
           t.RowText(20) != Blank(80);
  })) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitForText("4352 - Table Display")) << t.ScreenText();
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); })) << t.ScreenText();

  r.Receive("mem.bin", "0", "4096");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 20000)) << t.ScreenText();
  EXPECT_EQ(r.File("mem.bin"), kMemory.substr(0, 4096));
}

TEST(NetworkE2E, TransmitThenReceiveGivesTheFileBackByteForByte) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  const std::string data = TavsimRandomBytes(4096, 7);
  WriteFileBytes(r.Path("up.bin"), data);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "up.bin");
  r.Answer("Enter TAV load start address in decimal: ", "20000");
  // Paced at the line rate: 4096 bytes take about 4.3 s on the board's line.
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 30000)) << t.ScreenText();
  r.Receive("down.bin", "20000", "4096");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 30000)) << t.ScreenText();
  EXPECT_EQ(r.File("down.bin"), data);
}

TEST(NetworkE2E, MiBOfRandomBoardBytesReachTheLogExactly) {
  constexpr size_t kBytes = 1 << 20;
  // The board starts sending a while after the line opens, by when the log is open.
  NetworkRig r({"--no-pacing", "--banner", "go\\r\\n", "--banner-delay-ms", "8000",
                "--random-bytes", std::to_string(kBytes), "--seed", "5"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x0c");
  r.Answer("Name of Log-File: ", "board.log");
  ASSERT_TRUE(t.WaitUntil([&] { return LogLit(t); })) << t.ScreenText();
  ASSERT_TRUE(FileBytes(r.Path("board.log")).empty()) << "the board sent before the log was open";
  const std::string expected = "go\r\n" + TavsimRandomBytes(kBytes, 5);
  std::error_code error;
  ASSERT_TRUE(t.WaitUntil(
      [&] { return std::filesystem::file_size(r.Path("board.log"), error) >= expected.size(); },
      60000))
      << std::filesystem::file_size(r.Path("board.log"), error) << " bytes logged";
  t.Send("\x03");
  ASSERT_TRUE(t.WaitUntil([&] { return !LogLit(t); })) << t.ScreenText();
  const std::string got = r.File("board.log");
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "first difference at offset "
                               << std::mismatch(got.begin(), got.end(), expected.begin()).first -
                                      got.begin();
}

TEST(NetworkE2E, ServerStoppedAndStartedAgainIsOneBarAndTheSessionGoesOn) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.server.Stop();
  ASSERT_TRUE(t.WaitForText(kIoBar)) << t.ScreenText();
  EXPECT_EQ(t.RowText(25), PaddedRow("line lost, reconnecting"));
  t.Send("k");  // acknowledged, and not sent anywhere
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText().find(kIoBar) == std::string::npos; }))
      << t.ScreenText();
  EXPECT_EQ(t.RowText(25), PaddedRow("line lost, reconnecting"));

  ASSERT_TRUE(r.server.Start());
  bool barAgain = false;
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        barAgain = barAgain || t.ScreenText().find(kIoBar) != std::string::npos;
        return t.RowText(25) == PaddedRow("reconnected");
      },
      10000))
      << t.ScreenText();
  EXPECT_FALSE(barAgain);
  // No key was needed: the board answers at once.
  t.Send("H");
  ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, "HTAV-BIOS 2.0 ready") > 0; }))
      << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); }, 10000)) << t.ScreenText();
}

// The fatal screen for 68, then, once the terminal is restored, the line that says why.
void ExpectFatalWithReason(Terminal& t, const std::string& reason) {
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Error Number: 0  - 68", 15000)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Please press ---> [RET] <--- drücken, bitte")) << t.ScreenText();
  t.Send("\r");
  const int status = t.WaitExit();
  EXPECT_GT(status, 0);
  EXPECT_LT(status, 128);
  ExpectModesRestored(t);
  EXPECT_NE(t.Output().find(reason), std::string::npos)
      << t.Output().substr(t.Output().size() > 400 ? t.Output().size() - 400 : 0);
}

TEST(NetworkE2E, RefusedConnectionAtStartUpIsTheFatalScreenAndItsReason) {
  Simulator sim({"--no-pacing"});
  int port;
  {
    Ser2net gone(sim.Dir(), sim.Link(), Ser2net::Accepter::kRfc2217);
    port = gone.Port();
  }
  const std::string device = "rfc2217://127.0.0.1:" + std::to_string(port);
  Terminal t(TavtermOn(device));
  ExpectFatalWithReason(t, "tavterm: " + device + ": host 127.0.0.1 port " + std::to_string(port) +
                               " refused the connection");
}

TEST(NetworkE2E, SecondTavtermIsTurnedAwayAndTheFirstGoesOn) {
  NetworkRig r({"--no-pacing"});
  ASSERT_TRUE(OpenSession(r.t)) << r.t.ScreenText();
  {
    Terminal second(TavtermOn(r.server.Device()));
    // With the server's text ("Port already in use") when it came before the close; a server
    // that closes before gensio finished its open gives only the close.
    ExpectFatalWithReason(second, "held by another program (host 127.0.0.1 port " +
                                      std::to_string(r.server.Port()) + " ");
  }
  r.t.Send("H");
  ASSERT_TRUE(r.t.WaitUntil([&] { return RowHolding(r.t, "HTAV-BIOS 2.0 ready") > 0; }))
      << r.t.ScreenText();
  EXPECT_EQ(r.t.ScreenText().find(kIoBar), std::string::npos);
}

TEST(NetworkE2E, RawTcpSessionProbesAndUploads) {
  NetworkRig r({"--no-pacing"}, Ser2net::Accepter::kRaw);
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  EXPECT_EQ(t.RowText(9), CentredRow("TAV ready. Responded 'H' with [TAV-BIOS 2.0 ready♪◙]"));
  r.Receive("mem.bin", "4096", "4096");
  ASSERT_TRUE(t.WaitUntil([&] { return SessionIdle(t); }, 20000)) << t.ScreenText();
  EXPECT_EQ(r.File("mem.bin"), kMemory.substr(4096, 4096));
}

}  // namespace
}  // namespace tav::e2e
