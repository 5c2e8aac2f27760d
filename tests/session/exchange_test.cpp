// The command exchange: what goes out, what is taken back, and the receive-error report.
#include "session/exchange.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"

namespace tav {
namespace {

TEST(QueryMonitor, SendsCommandAndCarriageReturnPausesAndTakesEveryWaitingByte) {
  test::Rig rig;
  // The reply holds a NUL, so its length is given; the comparison below then covers both bytes.
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  const auto reply = QueryMonitor(rig.s, "U100,2.", LineEnd::kCR, 0.2, "Receive Error: X");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, std::string("\x00\x20", 2));
  EXPECT_EQ(rig.port.sent, std::string("\x55\x31\x30\x30\x2C\x32\x2E\x0D"));
  // One pause of exactly the length passed in, and no other wait.
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{0.2});
  EXPECT_TRUE(rig.port.incoming.empty());
}

TEST(QueryMonitor, BytesAlreadyWaitingLeadTheReplyAndNoLineEndIsSent) {
  test::Rig rig;
  rig.port.incoming = "old";
  // "old" waits before the command goes out and "new" comes during the pause. Nothing is dropped
  // before sending, so the reply has both, the older bytes first.
  rig.clock.onPause = [&](double) { rig.port.incoming += "new"; };
  const auto reply = QueryMonitor(rig.s, "AVer.", LineEnd::kNone, 0.5, "Receive Error: X");
  EXPECT_EQ(reply.value_or(""), "oldnew");
  EXPECT_EQ(rig.port.sent, "AVer.");
}

TEST(QueryMonitor, NothingWaitingPrintsTheFailureTextInLightRed) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  const auto reply =
      QueryMonitor(rig.s, "AList,N.", LineEnd::kNone, 0.5, "Receive Error: Defined Words");
  EXPECT_FALSE(reply.has_value());
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(2).substr(0, 29), "Receive Error: Defined Words ");
  // The text is 28 characters long, and only these are light red (12). The colour is back to 7 for
  // the rest of the row and for whatever is printed next.
  EXPECT_EQ(t.RowAttributes(2), "1-28:12/0 29-80:7/0");
  EXPECT_EQ(t.Row(), 3);
  EXPECT_EQ(t.Col(), 1);
  EXPECT_EQ(t.Attribute(), 0x07);
}

TEST(DecodeWord, FirstBytePlus256TimesLast) {
  // The low byte comes first: 0x2C + 256 * 1 = 44 + 256 = 300. A single byte is both first and
  // last, so 5 gives 5 + 256 * 5 = 1285.
  EXPECT_EQ(DecodeWord(std::string("\x2C\x01", 2)), 300);
  EXPECT_EQ(DecodeWord("\x05"), 1285);
  EXPECT_EQ(DecodeWord("\xFF\xFF"), 65535);
  EXPECT_EQ(DecodeWord(std::string("\x34\x00\x12", 3)), 0x1234);  // first and last byte only
}

TEST(DecimalDigits, NoSignBlanksOrLeadingZeros) {
  EXPECT_EQ(DecimalDigits(0), "0");
  EXPECT_EQ(DecimalDigits(65535), "65535");
  EXPECT_EQ(DecimalDigits(300), "300");
}

}  // namespace
}  // namespace tav
