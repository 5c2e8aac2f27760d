// The network line against a scripted RFC 2217 server: the settings and modem lines on the wire,
// when the line counts as up, servers that turn it away or refuse it, line errors, a dead network
// noticed by the unanswered question, paced writes, the reconnect, and the signals left alone.
#include "line/network_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "fakes/fakes.h"
#include "line/ending_events.h"
#include "line/rfc2217_server.h"
#include "ports/failure_codes.h"
#include "term/signal_pipe.h"

namespace tav {
namespace {

using test::Rfc2217Server;
using SteadyClock = std::chrono::steady_clock;
using Script = Rfc2217Server::Script;

// A script with one change from the default.
template <typename T>
Script With(T Script::*field, T value) {
  Script s;
  s.*field = value;
  return s;
}

bool WaitUntil(NetworkPort& port, const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    pollfd p = {port.WakeFd(), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
  return true;
}

struct Line {
  explicit Line(NetworkPort::Timing timing = {}) {
    port.SetFailureSink(&failures);
    port.SetTiming(timing);
  }
  void Open() { port.OpenDevice("rfc2217://127.0.0.1:" + std::to_string(server.Port())); }
  bool Has(int code, uint32_t value) {
    for (const auto& c : server.Commands()) {
      if (c.code == code && c.value == value) return true;
    }
    return false;
  }
  std::string Received(size_t n) {
    std::string got;
    WaitUntil(port, [&] {
      got += port.Take(port.Waiting());
      return got.size() >= n;
    });
    return got;
  }

  Rfc2217Server server;
  test::RecordingFailures failures;
  NetworkPort port;
};

NetworkPort::Timing Quick() {
  NetworkPort::Timing t;
  t.openLimitMs = 2000;
  t.reconnectMs = 100;
  t.askEveryMs = 100;
  t.lostAfterMs = 500;
  return t;
}

TEST(NetworkPort, AsksForTheLocalPortsSettingsAndModemLines) {
  Line line;
  line.Open();
  ASSERT_TRUE(line.port.IsOpen()) << line.port.OpenFailure();
  EXPECT_TRUE(line.failures.codes.empty());
  EXPECT_TRUE(line.Has(1, 9600));  // baud rate
  EXPECT_TRUE(line.Has(2, 8));     // data bits
  EXPECT_TRUE(line.Has(3, 1));     // no parity
  EXPECT_TRUE(line.Has(4, 1));     // one stop bit
  EXPECT_TRUE(line.Has(5, 1));     // no flow control
  // The modem lines are not waited for: they may follow the open.
  ASSERT_TRUE(WaitUntil(line.port, [&] { return line.Has(5, 8) && line.Has(5, 11); }))
      << "DTR on (8) and RTS on (11) were not asked for";
  EXPECT_FALSE(line.port.LineDown());
}

TEST(NetworkPort, WhatComesBeforeTheSettingsAreAnsweredIsNoBoardOutput) {
  Line line;
  line.server.SetScript(With(&Script::greeting, std::string("login: ")));
  line.Open();
  ASSERT_TRUE(line.port.IsOpen()) << line.port.OpenFailure();
  line.server.SendData(std::string("TAV\xff\x00!", 6));
  EXPECT_EQ(line.Received(6), std::string("TAV\xff\x00!", 6));
}

TEST(NetworkPort, UnansweredSettingsFailTheOpen) {
  NetworkPort::Timing timing = Quick();
  timing.openLimitMs = 500;
  Line line(timing);
  line.server.SetScript(With(&Script::answerSettings, false));
  line.Open();
  EXPECT_FALSE(line.port.IsOpen());
  EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceUnavailable});
  EXPECT_NE(line.port.OpenFailure().find("no answer from host 127.0.0.1 port "), std::string::npos)
      << line.port.OpenFailure();
}

TEST(NetworkPort, ServerTurningTheConnectionAwayMeansHeldByAnotherProgram) {
  Line line;
  line.server.SetScript(With(&Script::turnAway, std::string("\r\nPort already in use\r\n")));
  line.Open();
  EXPECT_FALSE(line.port.IsOpen());
  EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceUnavailable});
  const std::string port = std::to_string(line.server.Port());
  EXPECT_EQ(line.port.OpenFailure(), "tavterm: rfc2217://127.0.0.1:" + port +
                                         ": held by another program (host 127.0.0.1 port " + port +
                                         " said \"Port already in use\")");
}

TEST(NetworkPort, RefusedConnectionAndUnknownNameFailTheOpen) {
  int closedPort;
  {
    Rfc2217Server gone;
    closedPort = gone.Port();
  }
  struct Case {
    std::string device, says;
  };
  const Case cases[] = {
      {"tcp://127.0.0.1:" + std::to_string(closedPort), "refused the connection"},
      {"rfc2217://no-such-host.invalid:4001",
       "the host name 'no-such-host.invalid' does not resolve"},
      {"tcp://127.0.0.1", "no ':PORT' after the host"},
  };
  for (const Case& c : cases) {
    test::RecordingFailures failures;
    NetworkPort port;
    port.SetFailureSink(&failures);
    port.OpenDevice(c.device);
    EXPECT_FALSE(port.IsOpen()) << c.device;
    EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable}) << c.device;
    EXPECT_EQ(port.OpenFailure().rfind("tavterm: " + c.device + ": ", 0), 0u) << port.OpenFailure();
    EXPECT_NE(port.OpenFailure().find(c.says), std::string::npos) << port.OpenFailure();
  }
}

TEST(NetworkPort, LineErrorsTheServerReportsAreDeviceErrors) {
  Line line;
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  line.server.SendLineState(1 << 2);  // parity error
  ASSERT_TRUE(WaitUntil(line.port, [&] {
    line.port.Waiting();
    return !line.failures.codes.empty();
  }));
  EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceIoError});
  line.server.SendData("ok");
  EXPECT_EQ(line.Received(2), "ok");
  EXPECT_EQ(line.failures.codes.size(), 1u);
}

TEST(NetworkPort, ServerThatStopsAnsweringLosesTheLineOnceAndItComesBack) {
  Line line(Quick());
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  line.server.SetScript(With(&Script::answerQuestions, false));
  ASSERT_TRUE(WaitUntil(line.port, [&] {
    line.port.Waiting();
    return !line.failures.codes.empty();
  }));
  EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceIoError});
  EXPECT_TRUE(line.port.LineDown());
  EXPECT_EQ(line.port.LineLosses(), 1u);
  line.port.Write("lost");  // dropped while the line is down
  line.server.SetScript({});
  ASSERT_TRUE(WaitUntil(line.port, [&] { return !line.port.LineDown(); }));
  EXPECT_GE(line.server.Connections(), 2);
  line.port.Write("back");
  ASSERT_TRUE(WaitUntil(line.port, [&] { return line.server.Data() == "back"; }))
      << line.server.Data();
  EXPECT_EQ(line.failures.codes.size(), 1u);
}

TEST(NetworkPort, WritesAreOnTheWireAndPacedAtTheLineRate) {
  Line line;
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  std::string bytes;
  for (int i = 0; i < 480; ++i) bytes += static_cast<char>(i);  // IAC among them
  const auto start = SteadyClock::now();
  line.port.Write(bytes);
  const auto took = SteadyClock::now() - start;
  // 480 bytes of 10 bits at 9600 baud take half a second on the board's line.
  EXPECT_GE(took, std::chrono::milliseconds(490));
  ASSERT_TRUE(WaitUntil(line.port, [&] { return line.server.Data().size() >= bytes.size(); }));
  EXPECT_EQ(line.server.Data(), bytes);
}

// A write waiting out the line rate still serves the user's terminal: an ending signal ends it
// at once, not after the seconds the board needs for the bytes.
TEST(NetworkPort, AnEventEndsAWriteWaitingOutTheLineRate) {
  Line line;
  test::EndingEvents events;
  line.port.SetPauseEvents(&events);
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  std::thread signal([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    events.Fire();
  });
  const auto start = SteadyClock::now();
  // 9600 bytes take ten seconds on the board's line.
  EXPECT_THROW(line.port.Write(std::string(9600, 'x')), ProgramEnd);
  signal.join();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(8));
  EXPECT_TRUE(line.failures.codes.empty());
}

TEST(NetworkPort, ConnectionsDroppedRightAfterComingUpStopTheRetries) {
  Line line(Quick());
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  // The server hands the port to every newcomer from now on, and the user who has it comes
  // straight back: each reconnect is dropped as soon as it is up.
  Script dropping;
  dropping.answerQuestions = false;
  dropping.dropAfterSettings = true;
  line.server.SetScript(dropping);
  ASSERT_TRUE(WaitUntil(
      line.port, [&] { return !line.port.GivenUp().empty(); }, 10000))
      << line.server.Connections() << " connections";
  EXPECT_NE(line.port.GivenUp().find("not reconnecting"), std::string::npos);
  const int connections = line.server.Connections();
  const auto until = SteadyClock::now() + std::chrono::milliseconds(500);
  WaitUntil(line.port, [&] { return SteadyClock::now() > until; });
  EXPECT_EQ(line.server.Connections(), connections);
  EXPECT_TRUE(line.port.LineDown());
}

TEST(NetworkPort, LeavesTheProgramsSignalsToItsSignalPipe) {
  signal_pipe::Install();
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGPIPE, SIGQUIT, SIGUSR1, SIGRTMAX};
  constexpr int kCount = sizeof signals / sizeof signals[0];
  struct sigaction before[kCount];
  for (int i = 0; i < kCount; ++i) sigaction(signals[i], nullptr, &before[i]);
  Line line;
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  for (int i = 0; i < kCount; ++i) {
    struct sigaction now {};
    sigaction(signals[i], nullptr, &now);
    EXPECT_EQ(now.sa_handler, before[i].sa_handler) << signals[i];
  }
  ::kill(::getpid(), SIGWINCH);
  ::kill(::getpid(), SIGTERM);
  signal_pipe::Seen seen;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (seen.endSignal == 0 && SteadyClock::now() < deadline) {
    pollfd p = {signal_pipe::ReadFd(), POLLIN, 0};
    ::poll(&p, 1, 50);
    const signal_pipe::Seen more = signal_pipe::Drain();
    seen.resized = seen.resized || more.resized;
    if (more.endSignal != 0) seen.endSignal = more.endSignal;
  }
  EXPECT_TRUE(seen.resized);
  EXPECT_EQ(seen.endSignal, SIGTERM);
}

}  // namespace
}  // namespace tav
