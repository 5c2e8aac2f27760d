// The public procedure table: its fetch at start-up and the Ctrl-A screen.
#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "monitor/commands.h"
#include "monitor/tables.h"

namespace tav {
namespace {

using test::Pad;

// A list reply whose word i (from 1 on) is 1000 + i, cut to `length` bytes.
std::string ListReply(size_t length) {
  std::string r;
  // Words start at 1 because entry 0 of the table belongs to the vector: word i of the reply must
  // land in PubPro[i]. Each goes low byte first, so 1001 (0x03E9) becomes E9 03.
  for (int i = 1; r.size() < length; ++i) {
    const int w = 1000 + i;
    r += static_cast<char>(w & 0xFF);
    r += static_cast<char>(w >> 8);
  }
  // The loop adds whole words, so an odd length overshoots by one byte. At 51 the cut leaves word
  // 26 with its low byte alone.
  r.resize(length);
  return r;
}

TEST(PubProNames, SixCharactersEachWithTheirBlanks) {
  // The Ctrl-A screen prints a name directly before a number five wide, so a name without its
  // padding blanks would shift the columns after it.
  for (const char* name : board::pubProNames) EXPECT_EQ(std::string(name).size(), 6u) << name;
  EXPECT_STREQ(board::pubProNames[0], "PubPro");
  EXPECT_STREQ(board::pubProNames[3], "CrLfP ");
  // Ctrl-V sends the address in entry 4 and Ctrl-U the one in entry 5 behind an "E", so these
  // positions must keep matching the order of the board's list.
  EXPECT_STREQ(board::pubProNames[4], "DumpIt");
  EXPECT_STREQ(board::pubProNames[5], "WhoWho");
  EXPECT_STREQ(board::pubProNames[23], "RTSgo ");
  EXPECT_STREQ(board::pubProNames[29], "Versi0");
}

TEST(FetchPubPro, VectorGivesTheListCommand) {
  test::Rig rig;
  // The explicit length is needed because the first byte is zero and would end a plain literal.
  // Low byte first, 00 20 is 0x2000, the 8192 of the next command.
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  rig.port.Answer("U8192,52.\r", ListReply(52));
  FetchPubPro(rig.s);
  EXPECT_EQ(rig.port.sent, "U100,2.\rU8192,52.\r");
  EXPECT_EQ(rig.clock.pauses, (std::vector<double>{0.2, 0.2}));
  EXPECT_EQ(rig.s.board.PubPro[0], 8192);
  EXPECT_EQ(rig.s.board.PubPro[1], 1001);
  EXPECT_EQ(rig.s.board.PubPro[26], 1026);
  EXPECT_EQ(rig.s.board.PubPro[27], 0);
  // PubProRead counts the vector too: 1 + 52 / 2 = 27, so entries 0 to 26 came from the board and
  // entry 27 keeps its zero.
  EXPECT_EQ(rig.s.board.PubProRead, 27u);
  EXPECT_TRUE(rig.s.screen.RowText(1).find("Receive") == std::string::npos);
}

TEST(FetchPubPro, ListRepliesOfEveryLength) {
  struct Case {
    size_t length;
    int lastSet;         // the last entry the reply sets
    uint16_t lastValue;  // its value
  };
  // 51 bytes: entry 26 from its one byte (257 x 0x1A); 53: the 53rd byte is not used; 60:
  // the table stops at 29.
  const Case cases[] = {
      {52, 26, 1026}, {51, 26, 257 * (1026 & 0xFF)}, {53, 26, 1026}, {60, 29, 1029}, {1, 0, 0},
  };
  for (const Case& c : cases) {
    test::Rig rig;
    // The 7 marks entries the reply never reached; no word of the reply has that value.
    rig.s.board.PubPro.fill(7);
    rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
    rig.port.Answer("U8192,52.\r", ListReply(c.length));
    FetchPubPro(rig.s);
    SCOPED_TRACE(c.length);
    for (int i = 1; i < c.lastSet; ++i) EXPECT_EQ(rig.s.board.PubPro[i], 1000 + i);
    // With a one-byte reply no list entry is set, and entry 0 holds the vector, so there is no
    // last value to compare. At 51 bytes the single low byte of 1026, which is 2, fills both
    // halves of entry 26: 257 x 2 = 514.
    if (c.lastSet > 0) {
      EXPECT_EQ(rig.s.board.PubPro[c.lastSet], c.lastValue);
    }
    for (int i = c.lastSet + 1; i < 30; ++i) EXPECT_EQ(rig.s.board.PubPro[i], 7);
  }
}

// A vector of other than two bytes is no address the board gave: no list command is built from
// it, and the receive error says how much came.
TEST(FetchPubPro, AVectorReplyOfOtherThanTwoBytesSendsNoListCommand) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // One byte is half an address. The fetch stops here, with entry 0 still zero and a read count of
  // 0, which later keeps the commands that need an address from sending.
  rig.port.Answer("U100,2.\r", "\x05");
  FetchPubPro(rig.s);
  EXPECT_EQ(rig.s.board.PubPro[0], 0);
  EXPECT_EQ(rig.s.board.PubProRead, 0u);
  EXPECT_EQ(rig.port.sent, "U100,2.\r");
  EXPECT_EQ(rig.s.screen.RowText(2), Pad("Receive Error: Vector to PubPro: 1 byte came, 2 asked"));
}

TEST(FetchPubPro, NoVectorMeansNoListCommand) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // No answer is set up for the port, so the vector's reply is empty and the fetch ends after its
  // first command.
  FetchPubPro(rig.s);
  EXPECT_EQ(rig.port.sent, "U100,2.\r");
  EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 31), "Receive Error: Vector to PubPro");
  EXPECT_EQ(rig.s.board.PubPro, (std::array<uint16_t, 30>{}));
}

TEST(FetchPubPro, NoListKeepsTheVector) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  FetchPubPro(rig.s);
  // The vector is stored before the list is asked for, so a missing list costs only the entries
  // from 1 on.
  EXPECT_EQ(rig.s.board.PubPro[0], 8192);
  EXPECT_EQ(rig.s.board.PubPro[1], 0);
  EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 27), "Receive Error: PubPro List ");
}

TEST(AddressesCommand, ShowsTheTableInPrintZones) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // Multiples of 2000 stay within 16 bits (29 x 2000 = 58000) and reach five digits, which fill
  // the number's width and touch the name, as in "Versi058000".
  for (int i = 0; i < 30; ++i) rig.s.board.PubPro[i] = static_cast<uint16_t>(2000 * i);
  rig.s.keyText = "\x01";
  const bool toBoard = AddressesCommand(rig.s);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(2), Pad(""));
  EXPECT_EQ(t.RowText(3),
            Pad("PubPro    0   UseEnd 2000   TAVVer 4000   CrLfP  6000   DumpIt 8000"));
  EXPECT_EQ(t.RowText(4),
            Pad("WhoWho10000   AscBin12000   BinAsc14000   BinDec16000   ChkAF 18000"));
  EXPECT_EQ(t.RowText(5),
            Pad("ChkNbr20000   CrLfS 22000   DecBin24000   Div16 26000   DmpAsc28000"));
  EXPECT_EQ(t.RowText(6),
            Pad("GetAsc30000   IQDrop32000   IQDump34000   IQPop 36000   IQPush38000"));
  EXPECT_EQ(t.RowText(7),
            Pad("IQTest40000   LinDmp42000   MulTen44000   RTSgo 46000   RTStop48000"));
  EXPECT_EQ(t.RowText(8),
            Pad("SetPar50000   SetVar52000   SDelay54000   LDelay56000   Versi058000"));
  // The thirty entries fill six rows of five. WarmSt comes after them with a number that is not
  // among the values set above.
  EXPECT_EQ(t.RowText(9), Pad("WarmSt 2573"));
  EXPECT_EQ(t.RowText(10), Pad(""));
  // Only the first item of the row is bright: six columns of name and five of number make 11. The
  // WarmSt row is coloured alike.
  EXPECT_EQ(t.RowAttributes(3), "1-11:15/0 12-80:7/0");
  EXPECT_EQ(t.RowAttributes(4), "1-80:7/0");
  EXPECT_EQ(t.RowAttributes(9), "1-11:15/0 12-80:7/0");
  EXPECT_EQ(t.Row(), 11);
  EXPECT_EQ(t.Attribute(), 0x07);
  EXPECT_FALSE(toBoard);
  // The command draws what the start-up fetch left in the table and asks the board for nothing.
  EXPECT_TRUE(rig.port.sent.empty());
}

TEST(AddressesCommand, UnfetchedTableShowsZeros) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // A table that was never fetched is shown as it stands, without a receive error.
  AddressesCommand(rig.s);
  EXPECT_EQ(rig.s.screen.RowText(3),
            Pad("PubPro    0   UseEnd    0   TAVVer    0   CrLfP     0   DumpIt    0"));
  EXPECT_TRUE(rig.port.sent.empty());
}

}  // namespace
}  // namespace tav
