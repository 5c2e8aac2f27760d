// The block fetch: the exchange, the halves and their extremes, the address text.
#include "blockview/block_fetch.h"

#include <gtest/gtest.h>

#include <limits>

#include "fakes/fakes.h"

namespace tav {
namespace {

// n bytes counting 0, 1, 2 ... (mod 256), starting at `from`.
std::string Counting(size_t n, int from = 0) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += static_cast<char>((from + i) & 0xFF);
  return r;
}

TEST(FetchBlock, OneSecondUploadWithoutLineEnd) {
  test::Rig rig;
  rig.port.Answer("U4096,512.", Counting(512));
  std::string reply = "old";
  FetchBlock(rig.s, reply, "U4096,512.");
  EXPECT_EQ(rig.port.sent, "U4096,512.");
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{1.0});
  EXPECT_EQ(reply, Counting(512));
}

TEST(FetchBlock, NoReplyKeepsTheOldBlock) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  std::string reply = "old";
  FetchBlock(rig.s, reply, "U0,512.");
  EXPECT_EQ(reply, "old");
  EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 34), "Receive Error: Display Table/Graph");
  EXPECT_EQ(rig.s.screen.RowAttributes(2), "1-34:12/0 35-80:7/0");
}

TEST(FetchShowableBlock, OnlyAWholeBlockIsShownAndWhatFollowsItIsKeptApart) {
  struct Case {
    std::string before, answer;
    bool showable;
    std::string after, beyond;
  };
  const Case cases[] = {
      {"", Counting(512), true, Counting(512), ""},
      {"", Counting(513), true, Counting(512), Counting(1, 512)},
      {"", Counting(600), true, Counting(512), Counting(88, 512)},
      {"", Counting(511), false, Counting(511), ""},  // a short reply: the error is printed here
      {"", Counting(256), false, Counting(256), ""},
      {Counting(512), "", false, Counting(512), ""},  // no reply: the old block is not shown
      {"", "", false, "", ""},                        // no reply and nothing kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.size());
    test::Rig rig;
    rig.s.screen.SetWindow(2, 24);
    if (!c.answer.empty()) rig.port.Answer("U0,512.", c.answer);
    std::string reply = c.before;
    std::string beyond = "stale";
    EXPECT_EQ(FetchShowableBlock(rig.s, reply, "U0,512.", beyond), c.showable);
    EXPECT_EQ(reply, c.after);
    EXPECT_EQ(beyond, c.beyond);
    EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 34),
              c.showable ? std::string(34, ' ') : "Receive Error: Display Table/Graph");
    // The error is never printed twice; a short reply's bytes follow it as board output.
    const bool cutShort = !c.showable && !c.answer.empty();
    EXPECT_EQ(rig.s.screen.RowText(3).substr(0, 7) == "       ", !cutShort)
        << rig.s.screen.RowText(3);
  }
}

// Board output and the echo of keys typed just before are no part of the reply: they reach the
// screen and the log as the terminal loop would have shown them, and the block is whole.
TEST(FetchShowableBlock, OutputWaitingBeforeTheCommandIsBoardOutput) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.port.incoming = "abc";
  rig.port.Answer("U0,512.", Counting(512));
  std::string reply, beyond;
  EXPECT_TRUE(FetchShowableBlock(rig.s, reply, "U0,512.", beyond));
  EXPECT_EQ(reply, Counting(512));
  EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 4), "abc ");
}

// Every finite address goes out, in whatever form its number text takes; only one beyond single
// precision (or no number at all) is refused.
TEST(StartAddressAccepted, EveryFiniteAddress) {
  struct Case {
    float address;
    bool accepted;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case c : {Case{0, true}, Case{-5, true}, Case{100.5f, true}, Case{9999999, true},
                       Case{-9999999, true}, Case{1e7f, true}, Case{-1e7f, true}, Case{1e30f, true},
                       Case{inf, false}, Case{-inf, false},
                       Case{std::numeric_limits<float>::quiet_NaN(), false}}) {
    test::Rig rig;
    rig.s.screen.SetWindow(2, 24);
    EXPECT_EQ(StartAddressAccepted(rig.s, c.address, "typed"), c.accepted) << c.address;
    EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 33),
              c.accepted ? std::string(33, ' ') : "Start address out of range: typed")
        << c.address;
    EXPECT_TRUE(rig.port.sent.empty());
  }
}

TEST(SplitHalves, FirstAndLast256Bytes) {
  struct Case {
    size_t length;
    size_t highFrom;  // position (from 1) of the high half's first byte
  };
  for (const Case c : {Case{512, 257}, Case{300, 45}, Case{600, 345}, Case{256, 1}}) {
    test::Rig rig;
    rig.s.block.blockReply = Counting(c.length);
    SplitHalves(rig.s);
    EXPECT_EQ(rig.s.block.lowHalf, Counting(256)) << c.length;
    EXPECT_EQ(rig.s.block.highHalf, Counting(256, static_cast<int>(c.highFrom - 1))) << c.length;
  }
}

TEST(SplitHalves, ShortBlockIsBothHalves) {
  test::Rig rig;
  rig.s.block.blockReply = Counting(100);
  SplitHalves(rig.s);
  EXPECT_EQ(rig.s.block.lowHalf, Counting(100));
  EXPECT_EQ(rig.s.block.highHalf, Counting(100));
}

TEST(BlockExtremes, SmallestAndLargestOfThe256Positions) {
  EXPECT_EQ(board::BlockMinimum(std::string(256, '\0')), 0);
  EXPECT_EQ(board::BlockMaximum(std::string(256, '\0')), 0);
  EXPECT_EQ(board::BlockMinimum(std::string(256, '\xFF')), 255);
  EXPECT_EQ(board::BlockMaximum(std::string(256, '\xFF')), 255);
  std::string half(256, '\x50');
  half[17] = '\x0C';
  half[200] = '\xC8';
  EXPECT_EQ(board::BlockMinimum(half), 12);
  EXPECT_EQ(board::BlockMaximum(half), 200);
  // Only positions 1 to 256 count.
  EXPECT_EQ(board::BlockMaximum(std::string(256, '\x01') + '\xFF'), 1);
}

TEST(AddressText, SinglePrecisionNumberTextWithoutBlanks) {
  EXPECT_EQ(AddressText(4096.0f), "4096");
  EXPECT_EQ(AddressText(4096.0f + 256.0f), "4352");
  EXPECT_EQ(AddressText(-5.0f), "-5");
  EXPECT_EQ(AddressText(100.5f), "100.5");
  EXPECT_EQ(AddressText(0.0f), "0");
  EXPECT_EQ(AddressText(65280.0f), "65280");
}

}  // namespace
}  // namespace tav
