// tavterm against a board on the network: a real ser2net in front of tavsim, reached over
// rfc2217:// (and tcp:// for its raw accepter): the probe, the table view, transfers byte for
// byte, a MiB into the log, the server going away and coming back, paused (a dead network),
// killed mid-Ctrl-T, restarted right after the line came back, two users on a port the newest
// connection takes over, a refused connection and a second user turned away at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/raw_server.h"
#include "e2e/script_rig.h"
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
                      Ser2net::Accepter accepter = Ser2net::Accepter::kRfc2217,
                      Ser2net::Options serverOptions = {})
      : sim(std::move(options)),
        server(sim.Dir(), sim.Link(), accepter, serverOptions),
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
  // Up a while: a line dropped right after it came up would be taken for another user's.
  std::this_thread::sleep_for(std::chrono::milliseconds(5000));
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

// The row-25 note of a line the server closed (taken over, as far as tavterm can tell).
std::string TakenOverNote(const Ser2net& server) {
  return "127.0.0.1:" + std::to_string(server.Port()) +
         ": taken over (another user?): a key tries again; keys not sent";
}

// A server stopped closes the line as one that hands the port to another user does: the bar's
// key is the one key that tries again; the server still down, the line is tried by itself from
// there on, and keys typed meanwhile are neither sent nor echoed.
TEST(NetworkE2E, ServerStoppedAndStartedAgainIsOneBarAndTheSessionGoesOn) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  std::this_thread::sleep_for(std::chrono::milliseconds(5500));
  r.server.Stop();
  ASSERT_TRUE(t.WaitForText(kIoBar)) << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow(TakenOverNote(r.server)); }))
      << t.ScreenText();
  t.Send("k");  // acknowledged, and not sent anywhere
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText().find(kIoBar) == std::string::npos; }))
      << t.ScreenText();
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow(kLineLostNote); }))
      << t.ScreenText();
  t.Send("zq");
  t.Pump(500);
  EXPECT_EQ(RowHolding(t, "zq"), 0) << t.ScreenText();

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

// Acknowledges the bar, then waits until the line is back.
void AcknowledgeAndWaitForTheLine(Terminal& t, int ms = 20000) {
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, kIoBar); }, 5000)) << t.ScreenText();
  t.Send("k");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow("reconnected"); }, ms))
      << t.ScreenText();
}

// A network gone dead closes nothing; the server not answering the line's questions shows it.
TEST(NetworkE2E, StoppedServerIsADeadNetworkNoticedAndTheSessionComesBack) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(r.server.Started());
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.server.Pause();
  // A question every 5 s, and 15 s for an answer.
  ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, kIoBar); }, 25000)) << t.ScreenText();
  EXPECT_EQ(t.RowText(25), PaddedRow(kLineLostNote));
  r.server.Resume();
  AcknowledgeAndWaitForTheLine(t);
  t.Send("H");
  ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, "HTAV-BIOS 2.0 ready") > 0; }))
      << t.ScreenText();
}

// Ctrl-T with the server killed mid-way and started again: the transfer ends at the loss, and
// nothing more of the file reaches the board, on the old connection or the new one.
TEST(NetworkE2E, TransmitEndsWhereTheLineIsLostAndSendsNothingIntoTheNextConnection) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(r.server.Started());
  const std::string data = TavsimRandomBytes(8192, 11);
  WriteFileBytes(r.Path("up.bin"), data);
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  // Up a while: a line dropped right after it came up would be taken for another user's.
  std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "up.bin");
  r.Answer("Enter TAV load start address in decimal: ", "20000");
  ASSERT_TRUE(t.WaitForText("Xmt UP.BIN")) << t.ScreenText();
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  r.server.Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(r.server.Start());
  AcknowledgeAndWaitForTheLine(t);
  const int row = RowStartingWith(t, "Line lost: ");
  ASSERT_GT(row, 0) << t.ScreenText();
  const std::string said = t.RowText(row);
  const std::string tail = " of 8192 bytes of UP.BIN sent";
  ASSERT_NE(said.find(tail), std::string::npos) << said;
  const size_t sent = std::stoul(said.substr(11));
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, 8192u);
  // The board's memory read back: the file up to where the line went (the last few bytes
  // handed on may have died in the server), and from the count on its old bytes.
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); }, 10000)) << t.ScreenText();
  r.Receive("down.bin", "20000", "8192");
  ASSERT_TRUE(t.WaitUntil(
      [&] { return RowStartingWith(t, "Rcv down.bin") == 0 && r.File("down.bin").size() == 8192; },
      30000))
      << t.ScreenText();
  const std::string back = r.File("down.bin");
  const std::string old = kMemory.substr(20000, 8192);
  size_t same = 0;
  while (same < sent && back[same] == data[same]) ++same;
  EXPECT_GE(same + 256, sent) << "the board holds " << same << " of the " << sent << " bytes";
  EXPECT_EQ(back.substr(same), old.substr(same))
      << same << " bytes of the file, " << sent << " sent";
}

// Restarts of the server: each closes the line, which waits for a key (the bar's own), however
// long it was up, and comes back at it. No try by itself meanwhile, and row 25 says so.
TEST(NetworkE2E, RestartsComeBackAtTheBarsKeyAndNeverByThemselves) {
  NetworkRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(r.server.Started());
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  for (const int upMs : {6000, 0}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(upMs));
    r.server.Stop();
    ASSERT_TRUE(r.server.Start());
    ASSERT_TRUE(t.WaitUntil([&] { return BarShown(t, kIoBar); }, 5000)) << t.ScreenText();
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow(TakenOverNote(r.server)); }))
        << t.ScreenText();
    t.Settle(3000, 4000);  // no try by itself
    EXPECT_EQ(t.RowText(25), PaddedRow(TakenOverNote(r.server)));
    t.Send("k");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow("reconnected"); }, 10000))
        << t.ScreenText();
  }
  t.Send("H");
  ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, "HTAV-BIOS 2.0 ready") > 0; }))
      << t.ScreenText();
}

// Two tavterms on a port that the newest connection takes over: the first, up a long while, is
// thrown out and stays out until its user types a key; the second keeps the port meanwhile.
TEST(NetworkE2E, AUserThrownOutOfATakeOverPortComesBackOnlyAtAKey) {
  NetworkRig r({"--no-pacing"}, Ser2net::Accepter::kRfc2217, {.kickOldUser = true});
  ASSERT_TRUE(r.server.Started());
  ASSERT_TRUE(OpenSession(r.t)) << r.t.ScreenText();
  std::this_thread::sleep_for(std::chrono::milliseconds(5500));  // the first user's for a while
  const std::string secondDir = SessionRig::MakeDir(r.sim.Dir() + "/second");
  Terminal second(SessionRig::In(secondDir, r.server.Device()));
  ASSERT_TRUE(AnswerPortQuestion(second)) << second.ScreenText();
  ASSERT_TRUE(r.t.WaitUntil([&] { return BarShown(r.t, kIoBar); }, 10000)) << r.t.ScreenText();
  ASSERT_TRUE(r.t.WaitUntil([&] { return r.t.RowText(25) == PaddedRow(TakenOverNote(r.server)); }))
      << r.t.ScreenText();
  // Quiet from here on: the second user keeps the port.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  bool barAgain = false;
  while (std::chrono::steady_clock::now() < until) {
    r.t.Pump(50);
    second.Pump(50);
    barAgain = barAgain || BarShown(second, kIoBar);
  }
  EXPECT_FALSE(barAgain) << second.ScreenText();
  EXPECT_EQ(r.t.RowText(25), PaddedRow(TakenOverNote(r.server)));
  second.Send("H");
  ASSERT_TRUE(second.WaitUntil([&] { return RowHolding(second, "HTAV-BIOS 2.0 ready") > 0; }))
      << second.ScreenText();
  // The first user's key: the port is taken back.
  r.t.Send("k");
  ASSERT_TRUE(r.t.WaitUntil([&] { return r.t.RowText(25) == PaddedRow("reconnected"); }, 10000))
      << r.t.ScreenText();
  ASSERT_TRUE(second.WaitUntil([&] { return BarShown(second, kIoBar); }, 10000))
      << second.ScreenText();
}

// A steady 9600-baud stream through ser2net comes in pieces with gaps between them: a query key
// waits for the stream's end (which follows it), and one that outlasts the wait gets no command.
TEST(NetworkE2E, AStreamThroughTheServerIsNeverTakenForAQuietLine) {
  NetworkRig r({});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  for (const bool outlasts : {false, true}) {
    SCOPED_TRACE(outlasts);
    t.Send(outlasts ? "U0,4000." : "U2048,1500.");
    t.Pump(500);
    t.Send("\x10");
    if (outlasts) {
      ASSERT_TRUE(t.WaitForText("The board is still sending: ^P not sent", 10000))
          << t.ScreenText();
    } else {
      ASSERT_TRUE(t.WaitForText("TAV-BIOS Ext-A V2.03 (tavsim)", 10000)) << t.ScreenText();
      EXPECT_EQ(RowHolding(t, "The board is still sending"), 0) << t.ScreenText();
    }
    t.Settle(500, 6000);
  }
}

// A server that does not answer the telnet offer (stopped, or a raw port): no answer to the line
// settings within 10 s, as for settings that go unanswered.
TEST(NetworkE2E, AStoppedServerIsNoAnswerToTheLineSettings) {
  Simulator sim({"--no-pacing"});
  Ser2net server(sim.Dir(), sim.Link(), Ser2net::Accepter::kRfc2217);
  ASSERT_TRUE(server.Started());
  server.Pause();
  const std::string dir = SessionRig::MakeDir(sim.Dir() + "/work");
  const CommandResult r = RunScript(dir, {"query", server.Device(), "version"}, 30000);
  server.Resume();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("no answer from 127.0.0.1:" + std::to_string(server.Port()) +
                       " to the line settings within 10 s"),
            std::string::npos)
      << r.err;
}

// Ctrl-Q and ESC end the program within a second from a network wait: a connect that hangs at
// start-up (the server's backlog full, its SYNs unanswered), and a Ctrl-T into a server stopped
// dead.
TEST(NetworkE2E, QuitKeysEndTheProgramFromANetworkWait) {
  auto endsAtOnce = [](Terminal& t, const char* key) {
    t.Send(key);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(t.WaitExit(5000), 0) << t.ScreenText();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
    ExpectModesRestored(t);
  };
  for (const char* key : {"\x11", "\x1b"}) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    FullBacklog server;
    Terminal t(TavtermOn(server.Device()));
    ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
    t.Pump(1500);
    ASSERT_TRUE(t.Running());
    endsAtOnce(t, key);
  }
  NetworkRig r({"--no-pacing"});
  WriteFileBytes(r.Path("up.bin"), std::string(30000, 'x'));
  ASSERT_TRUE(OpenSession(r.t)) << r.t.ScreenText();
  r.t.Send("\x14");
  r.Answer("Name of file to read from: ", "up.bin");
  r.Answer("Enter TAV load start address in decimal: ", "20000");
  ASSERT_TRUE(r.t.WaitForText("Xmt UP.BIN")) << r.t.ScreenText();
  r.t.Pump(1000);
  r.server.Pause();
  r.t.Pump(1500);
  endsAtOnce(r.t, "\x11");
  r.server.Resume();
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
    // that closes before gensio finished its open gives only the close, which a reset gives too.
    const std::string where = "(host 127.0.0.1 port " + std::to_string(r.server.Port());
    ExpectFatalWithReason(second, "");
    const std::string& out = second.Output();
    EXPECT_TRUE(out.find("held by another program " + where + " said \"Port already in use\"") !=
                    std::string::npos ||
                out.find("the server reset or closed the connection at once " + where) !=
                    std::string::npos)
        << out.substr(out.size() > 400 ? out.size() - 400 : 0);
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
