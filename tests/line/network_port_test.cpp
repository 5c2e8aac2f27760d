// The network line against a scripted RFC 2217 server: the settings and modem lines on the wire,
// when the line counts as up, servers that turn it away or refuse it, line errors, a dead network
// noticed by the unanswered question, paced writes, and the signals left alone (the losses and
// the reconnect are in network_port_reconnect_test.cpp).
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
#include "line/network_port_rig.h"
#include "line/rfc2217_server.h"
#include "model/escaped_text.h"
#include "ports/failure_codes.h"
#include "term/signal_pipe.h"

namespace tav {
namespace {

using namespace test_network;

TEST(NetworkPort, AsksForTheLocalPortsSettingsAndModemLines) {
  ServedLine line;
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

// The line's control requests as RFC 2217 SET-CONTROL (command 5) on the wire, in their order.
std::vector<uint32_t> SetControls(ServedLine& line, size_t from = 0) {
  std::vector<uint32_t> values;
  const auto commands = line.server.Commands();
  for (size_t i = from; i < commands.size(); ++i)
    if (commands[i].code == 5) values.push_back(commands[i].value);
  return values;
}

TEST(NetworkPort, ResetRequestsGoToTheServerAsSetControl) {
  ServedLine line;
  line.Open();
  ASSERT_TRUE(line.port.IsOpen()) << line.port.OpenFailure();
  ASSERT_TRUE(WaitUntil(line.port, [&] { return line.Has(5, 8) && line.Has(5, 11); }));
  const size_t before = line.server.Commands().size();
  std::string why;
  for (auto [which, on] : {std::pair{LineControl::kDtr, false},
                           {LineControl::kDtr, true},
                           {LineControl::kRts, false},
                           {LineControl::kRts, true},
                           {LineControl::kBreak, true},
                           {LineControl::kBreak, false}})
    EXPECT_EQ(line.port.SetControl(which, on, why), ControlResult::kDone) << why;
  // DTR off 9, on 8; RTS off 12, on 11; BREAK on 5, off 6.
  EXPECT_EQ(SetControls(line, before), (std::vector<uint32_t>{9, 8, 12, 11, 5, 6}));
}

TEST(NetworkPort, NoResetRaisesNoModemLinesAndARawTcpLineHasNone) {
  ServedLine line;
  line.port.SetNoReset(true);
  line.Open();
  ASSERT_TRUE(line.port.IsOpen()) << line.port.OpenFailure();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(SetControls(line), std::vector<uint32_t>{1});  // only the flow control setting
  // One network line at a time, as in the program: they share gensio's one set of os funcs.
  line.port.Close();
  NetworkPort raw;
  raw.OpenDevice("tcp://127.0.0.1:" + std::to_string(line.server.Port()));
  ASSERT_TRUE(raw.IsOpen()) << raw.OpenFailure();
  std::string why;
  EXPECT_EQ(raw.SetControl(LineControl::kDtr, false, why), ControlResult::kNoControl);
  EXPECT_NE(why.find("raw TCP line has no modem lines"), std::string::npos) << why;
}

// Servers that answer the settings late, never, with other values, or after data of the board's.
TEST(NetworkPort, ServersThatAnswerTheSettingsAsTheyPlease) {
  struct Case {
    const char* what;
    Script script;
    bool opens;
    std::string says;    // in the open failure, after "host 127.0.0.1 port P" or "127.0.0.1:P"
    std::string board;   // what the line then shows first
    int limitMs = 8000;  // for the settings' answers
  };
  Script late;
  late.answerAfterMs = 6000;  // after gensio gave the first request up (5 s)
  Script never;
  never.answerSettings = false;
  Script otherBaud;
  otherBaud.baudAnswer = 115200;
  Script dataFirst;
  dataFirst.beforeAnswers = "TAV-BIOS 2.0 ready\r\n";
  Script silent;  // a stopped server, or a raw port
  silent.answerTelnet = false;
  Script refusing;
  refusing.refuseComPort = true;
  const Case cases[] = {
      {"late answers", late, true, "", ""},
      {"no answers", never, false, " to the line settings within 2 s", "", 2000},
      {"another baud rate", otherBaud, false, " set the baud rate to 115200, not 9600", ""},
      {"board data first", dataFirst, true, "", "TAV-BIOS 2.0 ready\r\n"},
      {"no telnet answer", silent, false, " to the line settings within 6 s", "", 6000},
      {"serial-port option refused", refusing, false,
       " does not speak RFC 2217 (a raw TCP port? then tcp://)", ""},
  };
  for (const Case& c : cases) {
    NetworkPort::Timing timing;
    timing.settingsLimitMs = c.limitMs;
    ServedLine line(timing);
    line.server.SetScript(c.script);
    line.Open();
    EXPECT_EQ(line.port.IsOpen(), c.opens) << c.what << ": " << line.port.OpenFailure();
    if (!c.opens) {
      EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceUnavailable}) << c.what;
      EXPECT_NE(line.port.OpenFailure().find(c.says), std::string::npos)
          << c.what << ": " << line.port.OpenFailure();
    }
    if (!c.board.empty()) {
      EXPECT_EQ(line.Received(c.board.size()), c.board) << c.what;
    }
    if (c.opens) {
      line.server.SendData("ok");
      EXPECT_EQ(line.Received(2), "ok") << c.what;
    }
  }
}

TEST(NetworkPort, ServerTurningTheConnectionAwayMeansHeldByAnotherProgram) {
  ServedLine line;
  line.server.SetScript(With(&Script::turnAway, std::string("\r\nPort already in use\r\n")));
  line.Open();
  EXPECT_FALSE(line.port.IsOpen());
  EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceUnavailable});
  const std::string port = std::to_string(line.server.Port());
  EXPECT_EQ(line.port.OpenFailure(), "tavterm: rfc2217://127.0.0.1:" + port +
                                         ": held by another program (host 127.0.0.1 port " + port +
                                         " said \"Port already in use\")");
}

// A reset at accept is no proof of another user: the reason says what is known.
TEST(NetworkPort, ServerResettingAtAcceptIsToldAsSuch) {
  ServedLine line;
  Script reset;
  reset.resetAtAccept = true;
  line.server.SetScript(reset);
  line.Open();
  EXPECT_FALSE(line.port.IsOpen());
  EXPECT_EQ(line.failures.codes, std::vector<int>{kDeviceUnavailable});
  const std::string port = std::to_string(line.server.Port());
  EXPECT_EQ(line.port.OpenFailure(),
            "tavterm: rfc2217://127.0.0.1:" + port +
                ": the server reset or closed the connection at once (host 127.0.0.1 port " + port +
                "; is another user on the port?)");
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
      // Schemes without case, as in URLs.
      {"TCP://127.0.0.1:" + std::to_string(closedPort), "refused the connection"},
      // Stacks gensio does not take: its own words, with the stack as typed.
      {"gensio:garbage", "'garbage'"},
      {"gensio:tcp", "'tcp'"},
      {"gensio:tcp,127.0.0.1", "'tcp,127.0.0.1'"},
      {"gensio:(((", "'((('"},
      // Control characters in the name are shown, not obeyed.
      {"rfc2217://\x1b[2Jbell\a.invalid:4001", "the host name '\\e[2Jbell\\a.invalid'"},
  };
  for (const Case& c : cases) {
    test::RecordingFailures failures;
    NetworkPort port;
    port.SetFailureSink(&failures);
    port.OpenDevice(c.device);
    EXPECT_FALSE(port.IsOpen()) << c.device;
    EXPECT_EQ(failures.codes, std::vector<int>{kDeviceUnavailable}) << c.device;
    EXPECT_EQ(port.OpenFailure().rfind("tavterm: " + EscapeControls(c.device) + ": ", 0), 0u)
        << port.OpenFailure();
    EXPECT_NE(port.OpenFailure().find(c.says), std::string::npos) << port.OpenFailure();
    if (c.device.starts_with("gensio:")) {
      EXPECT_EQ(port.OpenFailure().find("does not resolve"), std::string::npos)
          << port.OpenFailure();
    }
    EXPECT_EQ(port.OpenFailure().find_first_of("\x07\x1b"), std::string::npos);
  }
}

TEST(NetworkPort, LineErrorsTheServerReportsAreDeviceErrors) {
  ServedLine line;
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
  NetworkPort::Timing timing = Quick();
  timing.quickDropMs = 0;  // not taken over
  ServedLine line(timing);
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
  ServedLine line;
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
  ServedLine line;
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
TEST(NetworkPort, LeavesTheProgramsSignalsToItsSignalPipe) {
  signal_pipe::Install();
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGPIPE, SIGQUIT, SIGUSR1, SIGRTMAX};
  constexpr int kCount = sizeof signals / sizeof signals[0];
  struct sigaction before[kCount];
  for (int i = 0; i < kCount; ++i) sigaction(signals[i], nullptr, &before[i]);
  ServedLine line;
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
