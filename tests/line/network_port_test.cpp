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
#include "model/escaped_text.h"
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

// The line's control requests as RFC 2217 SET-CONTROL (command 5) on the wire, in their order.
std::vector<uint32_t> SetControls(Line& line, size_t from = 0) {
  std::vector<uint32_t> values;
  const auto commands = line.server.Commands();
  for (size_t i = from; i < commands.size(); ++i)
    if (commands[i].code == 5) values.push_back(commands[i].value);
  return values;
}

TEST(NetworkPort, ResetRequestsGoToTheServerAsSetControl) {
  Line line;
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
  Line line;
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
    Line line(timing);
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

// A reset at accept is no proof of another user: the reason says what is known.
TEST(NetworkPort, ServerResettingAtAcceptIsToldAsSuch) {
  Line line;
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
  NetworkPort::Timing timing = Quick();
  timing.quickDropMs = 0;  // not taken over
  Line line(timing);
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

TEST(NetworkPort, AConnectionDroppedRightAfterComingUpWaitsForAKey) {
  NetworkPort::Timing timing = Quick();
  timing.quickDropMs = 1500;
  Line line(timing);
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  // This line is lost after it was up a while (an ordinary loss: tried again); then another
  // user has the port, and the server drops the reconnect as soon as it is up.
  Script dropping;
  dropping.answerQuestions = false;
  dropping.dropAfterSettings = true;
  line.server.SetScript(dropping);
  ASSERT_TRUE(WaitUntil(
      line.port, [&] { return !line.port.DownNote().empty(); }, 10000))
      << line.server.Connections() << " connections";
  EXPECT_EQ(line.server.Connections(), 2);
  const std::string port = std::to_string(line.server.Port());
  EXPECT_EQ(line.port.DownNote(),
            "127.0.0.1:" + port + ": taken over (another user?): a key tries again; keys not sent");
  EXPECT_LE(line.port.DownNote().size(), 80u);
  // No more tries by itself.
  const auto until = SteadyClock::now() + std::chrono::milliseconds(1000);
  WaitUntil(line.port, [&] { return SteadyClock::now() > until; });
  EXPECT_EQ(line.server.Connections(), 2);
  EXPECT_TRUE(line.port.LineDown());
  // A key: one try, and the line is back. The key itself goes nowhere.
  line.server.SetScript({});
  line.port.Waiting();  // the loss is raised (57) before any key is taken
  line.port.Write("k");
  line.port.KeyTyped();
  ASSERT_TRUE(WaitUntil(line.port, [&] { return !line.port.LineDown(); })) << "no try";
  EXPECT_EQ(line.server.Connections(), 3);
  EXPECT_TRUE(line.port.DownNote().empty());
  EXPECT_EQ(line.server.Data().find('k'), std::string::npos);
}

// A server closing (or resetting: gensio tells them alike) a line that was up a long time is
// taken for another user taking the port over, as ser2net's kickolduser does: never tried again
// without a key. A dead network's loss is tried again by itself (above).
TEST(NetworkPort, AServerClosingTheLineAtAnyTimeWaitsForAKey) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    NetworkPort::Timing timing = Quick();
    timing.quickDropMs = 300;
    Line line(timing);
    line.Open();
    ASSERT_TRUE(line.port.IsOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    if (!reset) line.server.SendData("tail");  // the board's last bytes, just before the close
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    line.server.EndConnection(reset);
    ASSERT_TRUE(WaitUntil(line.port, [&] { return line.port.LineDown(); }));
    // What came before the loss is the program's at once, down or not.
    if (!reset) {
      line.port.Waiting();  // the loss raised
      EXPECT_EQ(line.port.WaitingBeforeLoss(), 4u);
      EXPECT_EQ(line.port.Take(line.port.Waiting()), "tail");
      EXPECT_TRUE(line.port.LineDown());
    }
    const auto until = SteadyClock::now() + std::chrono::milliseconds(1000);
    WaitUntil(line.port, [&] { return SteadyClock::now() > until; });
    EXPECT_EQ(line.server.Connections(), 1);
    EXPECT_NE(line.port.DownNote().find("taken over"), std::string::npos);
    line.port.KeyTyped();
    ASSERT_TRUE(WaitUntil(line.port, [&] { return !line.port.LineDown(); })) << "no try";
    EXPECT_EQ(line.server.Connections(), 2);
  }
}

TEST(NetworkPort, OtherLossesAreRetriedEverLongerUpToTheLongestWait) {
  NetworkPort::Timing timing = Quick();
  timing.reconnectMs = 200;
  timing.reconnectMaxMs = 800;
  timing.quickDropMs = 0;  // not taken over
  Line line(timing);
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  // The line goes dead, and every try from then on is reset at once: tries 200, 400, 800,
  // 800, 800 ms apart.
  Script gone;
  gone.answerQuestions = false;
  gone.resetAtAccept = true;
  line.server.SetScript(gone);
  ASSERT_TRUE(WaitUntil(line.port, [&] {
    line.port.Waiting();
    return line.port.LineDown();
  }));
  const auto lost = SteadyClock::now();
  ASSERT_TRUE(WaitUntil(
      line.port, [&] { return line.server.Connections() >= 6; }, 15000))
      << line.server.Connections();
  EXPECT_GE(SteadyClock::now() - lost, std::chrono::milliseconds(2800));
  EXPECT_EQ(line.port.DownNote().find("taken over"), std::string::npos) << line.port.DownNote();
  // And it goes on: the server back, the line back.
  line.server.SetScript({});
  ASSERT_TRUE(WaitUntil(line.port, [&] { return !line.port.LineDown(); })) << "not back";
}

// During a reconnect, a server that sets the line otherwise keeps the line lost, and row 25 says
// why.
TEST(NetworkPort, AReconnectWithOtherSettingsIsNoLineAndSaysWhy) {
  NetworkPort::Timing timing = Quick();
  timing.quickDropMs = 0;
  Line line(timing);
  line.Open();
  ASSERT_TRUE(line.port.IsOpen());
  Script otherBaud;
  otherBaud.answerQuestions = false;
  otherBaud.baudAnswer = 115200;
  line.server.SetScript(otherBaud);
  const std::string why = "line lost: host 127.0.0.1 port " + std::to_string(line.server.Port()) +
                          " set the baud rate to 115200, not 9600";
  ASSERT_TRUE(WaitUntil(line.port, [&] { return line.port.DownNote() == why; }))
      << line.port.DownNote();
  EXPECT_TRUE(line.port.LineDown());
  line.server.SetScript({});
  ASSERT_TRUE(WaitUntil(line.port, [&] { return !line.port.LineDown(); })) << "not back";
  EXPECT_EQ(line.port.DownNote(), "");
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
