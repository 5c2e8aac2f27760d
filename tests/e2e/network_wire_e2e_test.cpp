// What the network line's own layer under telnet sees on the wire. The network going dead under a
// send: a relay between tavterm and ser2net stops reading, so tavterm's bytes stay unacknowledged
// in its socket; the count said is never more than the relay took, nothing more reaches it once
// it reads again, and the status is a lost line's, over rfc2217:// and tcp://. A server flooding
// telnet option requests: refused with the reason, as the other open failures, and not a byte of
// data reaches it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/pausing_relay.h"
#include "e2e/raw_server.h"
#include "e2e/script_fixture.h"
#include "e2e/script_rig.h"
#include "e2e/ser2net_rig.h"
#include "e2e/session_rig.h"
#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

struct DeadNetworkCase {
  const char* label;
  Ser2net::Accepter accepter;
  const char* scheme;
};

void PrintTo(const DeadNetworkCase& c, std::ostream* os) {
  *os << c.label;
}

class DeadNetwork : public testing::TestWithParam<DeadNetworkCase> {};

// No byte 0xFF: on the telnet wire each byte is one byte.
std::string Pattern(size_t n) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

TEST_P(DeadNetwork, SendSaysWhatTheServerTookAndSendsNothingAfterTheLoss) {
  const DeadNetworkCase& c = GetParam();
  Simulator sim({"--no-pacing"});
  Ser2net server(sim.Dir(), sim.Link(), c.accepter);
  ASSERT_TRUE(server.Started());
  const std::string dir = SessionRig::MakeDir(sim.Dir() + "/work");
  WriteFileBytes(dir + "/up.bin", Pattern(30000));
  PausingRelay relay(server.Port());
  ScriptRun run(dir, {"send", std::string(c.scheme) + "127.0.0.1:" + std::to_string(relay.Port()),
                      "0", "up.bin"});
  run.Pump(3000);
  ASSERT_FALSE(run.Closed()) << run.SoFar().err;
  relay.Pause();
  // What the relay's side took while it did not read: what it read and what waits in its socket.
  size_t took = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!run.Closed() && std::chrono::steady_clock::now() < limit) {
    took = std::max(took, relay.Read() + relay.Unread());
    run.Pump(20);
  }
  const CommandResult r = run.Wait(1000);
  relay.Resume();
  const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!relay.Ended() && std::chrono::steady_clock::now() < drained) run.Pump(20);
  EXPECT_TRUE(relay.Ended());
  EXPECT_EQ(r.status, 5) << r.err;
  std::smatch said;
  ASSERT_TRUE(std::regex_search(r.err, said, std::regex("([0-9]+) of 30000 bytes"))) << r.err;
  const size_t count = std::stoul(said[1]);
  EXPECT_GT(count, 2000u) << r.err;  // three seconds at the line rate went through
  EXPECT_LE(count, took) << r.err;
  EXPECT_GE(count + 1024, took) << r.err;  // and not much less
  // Nothing more came once the relay read again: the rest was dropped with the connection.
  EXPECT_LE(relay.Read(), took);
  EXPECT_LT(took, 30000u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(NetworkWireE2E, DeadNetwork, testing::Values(
    DeadNetworkCase{"Rfc2217", Ser2net::Accepter::kRfc2217, "rfc2217://"},
    DeadNetworkCase{"RawTcp", Ser2net::Accepter::kRaw, "tcp://"}),
    [](const testing::TestParamInfo<DeadNetworkCase>& info) { return std::string(info.param.label); });
// clang-format on

// The same in a session: a Ctrl-T through the relay, which stops reading a few seconds in.
struct RelayedSession : SessionDialogs<RelayedSession> {
  RelayedSession()
      : sim({"--no-pacing"}),
        server(sim.Dir(), sim.Link(), Ser2net::Accepter::kRfc2217),
        relay(server.Port()),
        dir(SessionRig::MakeDir(sim.Dir() + "/work")),
        t(SessionRig::In(dir, "rfc2217://127.0.0.1:" + std::to_string(relay.Port()))) {}

  Simulator sim;
  Ser2net server;
  PausingRelay relay;
  std::string dir;
  Terminal t;
};

TEST(NetworkWireE2E, TransmitIntoADeadNetworkSaysWhatTheServerTook) {
  RelayedSession r;
  ASSERT_TRUE(r.server.Started());
  Terminal& t = r.t;
  WriteFileBytes(r.Path("up.bin"), Pattern(30000));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x14");
  r.Answer("Name of file to read from: ", "up.bin");
  r.Answer("Enter TAV load start address in decimal: ", "20000");
  ASSERT_TRUE(t.WaitForText("Xmt UP.BIN")) << t.ScreenText();
  t.Pump(3000);
  r.relay.Pause();
  size_t took = 0;
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        took = std::max(took, r.relay.Read() + r.relay.Unread());
        return t.ScreenText().find("Device I/O error") != std::string::npos;
      },
      40000))
      << t.ScreenText();
  t.Send("k");  // the bar acknowledged, the transfer's last word comes
  ASSERT_TRUE(t.WaitUntil([&] { return RowStartingWith(t, "Line lost: ") > 0; })) << t.ScreenText();
  const std::string said = t.RowText(RowStartingWith(t, "Line lost: "));
  ASSERT_NE(said.find(" of 30000 bytes of UP.BIN sent"), std::string::npos) << said;
  const size_t sent = std::stoul(said.substr(11));
  EXPECT_LE(sent, took) << said;
  EXPECT_GE(sent + 1024, took) << said;
  r.relay.Resume();
  ASSERT_TRUE(t.WaitUntil([&] { return r.relay.Ended(); }, 3000));
  EXPECT_LE(r.relay.Read(), took);
}

constexpr char kIac = '\xff';

// Requests for `n` options no client takes, all at once, then the connection held; what the
// client sends is recorded.
RawServer::Serve FloodsOptions(int n) {
  return [n](RawServer& server, int, int fd) {
    std::string flood;
    for (int i = 0; i < n; ++i) flood += {kIac, i % 2 == 0 ? '\xfb' : '\xfd', char(100 + i % 100)};
    RawServer::Write(fd, flood);
    while (!server.Stopping()) server.Read(fd, 100);
  };
}

// The data bytes of a telnet stream: IAC IAC is one, commands and subnegotiations are none.
std::string TelnetData(const std::string& wire) {
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != kIac) {
      data += wire[i];
    } else if (i + 1 < wire.size() && wire[i + 1] == kIac) {
      data += wire[++i];
    } else if (i + 1 < wire.size() && wire[i + 1] == '\xfa') {
      while (i + 1 < wire.size() && !(wire[i] == kIac && wire[i + 1] == '\xf0')) ++i;
      ++i;
    } else if (i + 1 < wire.size() && static_cast<unsigned char>(wire[i + 1]) >= 0xfb) {
      i += 2;
    } else {
      ++i;
    }
  }
  return data;
}

// The reason, with the requests counted up to the refusal (all of them when they came at once).
std::regex Refusal(const RawServer& server) {
  const std::string place = server.Device().substr(6);  // HOST:PORT
  return std::regex("tavterm: rfc2217://" + place + ": " + place +
                    " sent [0-9]+ telnet option requests in its negotiation: refused");
}

TEST(NetworkWireE2E, AServerFloodingOptionRequestsIsRefusedAndGetsNoData) {
  Simulator unused({"--no-pacing"});
  const std::string dir = SessionRig::MakeDir(unused.Dir() + "/work");
  RawServer server(FloodsOptions(200));
  const std::string device = "rfc2217://" + server.Device().substr(6);
  const CommandResult r = RunScript(dir, {"query", device, "version"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, Refusal(server))) << r.err;
  {
    Terminal t(TavtermOn(device));
    ExpectFatalWithReason(t, "");
    EXPECT_TRUE(std::regex_search(t.Output(), Refusal(server)));
  }
  EXPECT_EQ(TelnetData(server.Received()), "");
}

}  // namespace
}  // namespace tav::e2e
