// The network line's losses and reconnects against a scripted RFC 2217 server: a connection
// dropped or closed by the server waits for a key (another user may have taken the port over),
// other losses are retried ever longer, and a reconnect with other settings is no line.
#include "line/network_port_rig.h"

namespace tav {
namespace {

using namespace test_network;

TEST(NetworkPort, AConnectionDroppedRightAfterComingUpWaitsForAKey) {
  NetworkPort::Timing timing = Quick();
  timing.quickDropMs = 1500;
  ServedLine line(timing);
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
    ServedLine line(timing);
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
  ServedLine line(timing);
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
  ServedLine line(timing);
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

}  // namespace
}  // namespace tav
