// The command exchange: what goes out, what is taken back, and the receive-error report.
#include "session/monitor_exchange.h"

#include <gtest/gtest.h>

#include "disk/disk_rig.h"
#include "fakes/fakes.h"
#include "host/posix_files.h"
#include "session/board_output.h"

namespace tav {
namespace {

TEST(QueryMonitor, SendsCommandAndCarriageReturnPausesAndTakesEveryWaitingByte) {
  test::Rig rig;
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  const auto reply = QueryMonitor(rig.s, "U100,2.", board::LineEnd::kCR, 0.2, "Receive Error: X");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, std::string("\x00\x20", 2));
  EXPECT_EQ(rig.port.sent, std::string("\x55\x31\x30\x30\x2C\x32\x2E\x0D"));
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{0.2});
  EXPECT_TRUE(rig.port.incoming.empty());
}

// Bytes waiting before the command are board output, handled as the terminal loop handles it:
// shown with distant echo on, logged with the log open; only what arrives after the command is
// its reply.
TEST(QueryMonitor, BytesAlreadyWaitingAreBoardOutputAndNoLineEndIsSent) {
  struct Case {
    bool distantEcho, logOpen;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << c.distantEcho << c.logOpen);
    test::TempDir dir;
    test::Rig rig(std::make_unique<PosixFiles>());
    rig.files->OpenForAppend(kLogChannel, "log.txt");
    rig.s.screen.SetWindow(2, 24);
    rig.s.flag(kDistantEcho) = c.distantEcho;
    rig.s.flag(kLogOpen) = c.logOpen;
    rig.port.incoming = "old\r\n";
    rig.clock.onPause = [&](double) { rig.port.incoming += "new"; };
    const auto reply = QueryMonitor(rig.s, "AVer.", board::LineEnd::kNone, 0.5, "Receive Error: X");
    EXPECT_EQ(reply.value_or(""), "new");
    EXPECT_EQ(rig.port.sent, "AVer.");
    EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 4), c.distantEcho ? "old " : "    ");
    EXPECT_EQ(rig.s.screen.Row(), c.distantEcho ? 3 : 2);
    rig.files->Close(kLogChannel);
    EXPECT_EQ(test::ReadFile("log.txt"), c.logOpen ? "old\r\n" : "");
  }
}

// A key typed just before the command went to the board a moment ago: its echo is waited for,
// so that it is board output and not the first bytes of the reply.
TEST(QueryMonitor, TheEchoOfAKeyTypedJustBeforeIsWaitedForAndShown) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.clock.now = 10;
  rig.s.loop.keySentAt = 9.9;
  rig.clock.onPause = [&](double seconds) {
    // The echo arrives during the settling pause; the reply during the command's own wait.
    rig.port.incoming += rig.clock.pauses.size() == 1 ? "abc" : "reply";
    (void)seconds;
  };
  const auto reply = QueryMonitor(rig.s, "AVer.", board::LineEnd::kNone, 0.5, "Receive Error: X");
  EXPECT_EQ(reply.value_or(""), "reply");
  ASSERT_EQ(rig.clock.pauses.size(), 2u);
  EXPECT_NEAR(rig.clock.pauses[0], kEchoSettleSeconds - 0.1, 1e-9);
  EXPECT_EQ(rig.clock.pauses[1], 0.5);
  EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 4), "abc ");

  // Long enough after the key, nothing is waited for.
  test::Rig later;
  later.clock.now = 10;
  later.s.loop.keySentAt = 10 - kEchoSettleSeconds;
  later.port.Answer("AVer.", "v");
  EXPECT_EQ(QueryMonitor(later.s, "AVer.", board::LineEnd::kNone, 0.5, "X").value_or(""), "v");
  EXPECT_EQ(later.clock.pauses, std::vector<double>{0.5});
}

// For a command key, the command goes out only once the line has been quiet for the gap: what
// the board streams until then is board output (shown, logged). A board that streams past the
// limit gets no command and the key sends nothing more; outside a key (start-up) nothing is
// waited for.
TEST(QueryMonitor, ACommandKeysCommandWaitsForAQuietLine) {
  struct Case {
    const char* label;
    const char* key;
    double streamsFor;  // seconds the board goes on sending, one byte per pause
    bool sent;
  };
  for (const Case c : {Case{"quiet", "^P", 0, true}, Case{"a second", "^P", 1.0, true},
                       Case{"just under the limit", "^P", board::kQuietLimitSeconds - 0.05, true},
                       Case{"never quiet", "^P", 1e9, false}, Case{"start-up", "", 1e9, true}}) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::Rig rig(std::make_unique<PosixFiles>());
    rig.files->OpenForAppend(kLogChannel, "log.txt");
    rig.s.flag(kLogOpen) = 1;
    rig.s.screen.SetWindow(2, 24);
    rig.s.loop.commandKey = c.key;
    rig.clock.now = 100;
    rig.port.incoming = "s";
    std::string streamed = "s";
    double lastStreamed = 100;
    rig.clock.onPause = [&](double) {
      if (!rig.port.sent.empty()) {
        rig.port.incoming += "R";  // the reply
      } else if (rig.clock.now - 100 < c.streamsFor) {
        rig.port.incoming += "s";
        streamed += "s";
        lastStreamed = rig.clock.now;
      }
    };
    const auto reply = QueryMonitor(rig.s, "AVer.", board::LineEnd::kNone, 0.5, "Receive Error: X");
    EXPECT_EQ(rig.port.sent, c.sent ? "AVer." : "");
    EXPECT_EQ(reply.has_value(), c.sent);
    EXPECT_EQ(rig.s.loop.commandWithheld, !c.sent);
    const std::string logged = c.key[0] == 0 ? "s" : streamed;  // start-up takes what waits
    rig.files->Close(kLogChannel);
    if (c.sent) {
      EXPECT_EQ(reply->find_first_not_of('R'), std::string::npos);  // the reply alone
      EXPECT_EQ(test::ReadFile("log.txt"), logged);
      if (c.key[0] != 0) {
        EXPECT_GE(rig.clock.now - 0.5 - lastStreamed, board::kQuietGapSeconds - 1e-9);
      }
    } else {
      EXPECT_EQ(test::ReadFile("log.txt"), streamed);
      EXPECT_LE(rig.clock.now - 100, board::kQuietLimitSeconds + board::kQuietGapSeconds);
      const int row = rig.s.screen.Row() - 1;
      EXPECT_EQ(rig.s.screen.RowText(row), test::Pad("The board is still sending: ^P not sent"));
      EXPECT_TRUE(rig.s.screen.RowAttributes(row).starts_with("1-39:12/0 "));
      // The key sends nothing more.
      EXPECT_FALSE(SendCommand(rig.s, "D1,1."));
      EXPECT_TRUE(rig.port.sent.empty());
    }
  }
}

TEST(QueryMonitor, NothingWaitingPrintsTheFailureTextInLightRed) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  const auto reply =
      QueryMonitor(rig.s, "AList,N.", board::LineEnd::kNone, 0.5, "Receive Error: Defined Words");
  EXPECT_FALSE(reply.has_value());
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(2).substr(0, 29), "Receive Error: Defined Words ");
  EXPECT_EQ(t.RowAttributes(2), "1-28:12/0 29-80:7/0");
  EXPECT_EQ(t.Row(), 3);
  EXPECT_EQ(t.Col(), 1);
  EXPECT_EQ(t.Attribute(), 0x07);
}

TEST(DecodeWord, FirstBytePlus256TimesLast) {
  EXPECT_EQ(board::DecodeWord(std::string("\x2C\x01", 2)), 300);
  EXPECT_EQ(board::DecodeWord("\x05"), 1285);
  EXPECT_EQ(board::DecodeWord("\xFF\xFF"), 65535);
  EXPECT_EQ(board::DecodeWord(std::string("\x34\x00\x12", 3)), 0x1234);  // first and last byte only
}

TEST(DecimalDigits, NoSignBlanksOrLeadingZeros) {
  EXPECT_EQ(board::DecimalDigits(0), "0");
  EXPECT_EQ(board::DecimalDigits(65535), "65535");
  EXPECT_EQ(board::DecimalDigits(300), "300");
}

}  // namespace
}  // namespace tav
