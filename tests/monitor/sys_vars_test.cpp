// The system variables: the fetch of the block at 65280 and the Ctrl-S screen.
#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "monitor/commands.h"
#include "monitor/tables.h"

namespace tav {
namespace {

using test::Pad;

// Word 1 is 300 (0x2C 0x01), word i is 1001 x i; byte 1 is 0x3E, byte j is 10 x j, byte 14 is 255.
std::string SystemBlock() {
  std::string r("\x2C\x01", 2);
  // Words 1 to 42 take 84 bytes and the 14 single bytes below bring the block to 98, the count the
  // upload asks for. The largest word, 42 x 1001 = 42042, still fits 16 bits.
  for (int i = 2; i <= 42; ++i) {
    const int w = 1001 * i;
    r += static_cast<char>(w & 0xFF);
    r += static_cast<char>(w >> 8);
  }
  r += '\x3E';
  // Each byte has a value of its own, so a table shifted by one entry would show. The last ones
  // exceed 127 and would turn negative if read as signed.
  for (int j = 2; j <= 13; ++j) r += static_cast<char>(10 * j);
  r += '\xFF';
  return r;
}

TEST(SysNames, FiftySixNamesOfSixCharacters) {
  // The check starts at 1, leaving out entry 0. Names 1 to 42 belong to the words and 43 to 56 to
  // the bytes, so SysByt[j] has the name at 42 + j: Prompt, at 43, is byte 1.
  for (size_t i = 1; i < board::sysNames.size(); ++i)
    EXPECT_EQ(std::string(board::sysNames[i]).size(), 6u) << i;
  EXPECT_STREQ(board::sysNames[1], "MCFAdr");
  EXPECT_STREQ(board::sysNames[12], "CEcntr");
  EXPECT_STREQ(board::sysNames[16], "CEcntr");
  EXPECT_STREQ(board::sysNames[38], "IQRSP ");
  EXPECT_STREQ(board::sysNames[42], "spare3");
  EXPECT_STREQ(board::sysNames[43], "Prompt");
  EXPECT_STREQ(board::sysNames[50], "spare1");
  EXPECT_STREQ(board::sysNames[56], "spare7");
}

TEST(FetchSysVars, OneUploadWithoutLineEndAndHalfSecondWait) {
  test::Rig rig;
  // Five bytes more than asked: the fetch takes the first 98 and still counts the reply as good.
  rig.port.Answer("U65280,98.", SystemBlock() + "extra");
  FetchSysVars(rig.s);
  EXPECT_EQ(rig.port.sent, "U65280,98.");
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{0.5});
  // Entry 0 is not part of the reply. A good fetch sets it to the block's own address, and the
  // words follow from entry 1.
  EXPECT_EQ(rig.s.board.SysVar[0], 65280);
  EXPECT_EQ(rig.s.board.SysVar[1], 300);
  EXPECT_EQ(rig.s.board.SysVar[42], 42042);
  EXPECT_EQ(rig.s.board.SysByt[1], 62);
  EXPECT_EQ(rig.s.board.SysByt[14], 255);
}

TEST(FetchSysVars, ShortReplyIsAReceiveErrorAndKeepsTheTables) {
  // 97 is one byte short of the block, so even a nearly whole reply is refused.
  for (size_t length : {97u, 50u, 1u}) {
    test::Rig rig;
    rig.s.screen.SetWindow(2, 24);
    // The 9s stand for values from an earlier fetch. A short reply must leave all of them, entry 0
    // included, since a half-updated table would mix old and new values.
    rig.s.board.SysVar.fill(9);
    rig.s.board.SysByt.fill(9);
    rig.port.Answer("U65280,98.", SystemBlock().substr(0, length));
    FetchSysVars(rig.s);
    SCOPED_TRACE(length);
    EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 33), "Receive Error: SysVars & SysByts ");
    EXPECT_EQ(rig.s.screen.RowAttributes(2), "1-32:12/0 33-80:7/0");
    for (uint16_t v : rig.s.board.SysVar) EXPECT_EQ(v, 9);
    for (uint8_t b : rig.s.board.SysByt) EXPECT_EQ(b, 9);
  }
}

TEST(SysVariablesCommand, ShowsNineVariableLinesAndThreeByteLines) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // Unlike Ctrl-A, this command fetches the block anew before it draws.
  rig.port.Answer("U65280,98.", SystemBlock());
  rig.s.keyText = "\x13";
  const bool toBoard = SysVariablesCommand(rig.s);
  const TextScreen& t = rig.s.screen;
  const char* expected[] = {
      "",
      "SysVar 65280  MCFAdr   300  IMode1  2002  NMIVec  3003  ILoopV  4004",
      "CTaddr  5005  CTbyte  6006  CTpntr  7007  CTcntr  8008  CEaddr  9009",
      "CEbyte 10010  CEpntr 11011  CEcntr 12012  CDaddr 13013  CDbyte 14014",
      "CDpntr 15015  CEcntr 16016  CUaddr 17017  CUbyte 18018  CUpntr 19019",
      "CUcntr 20020  CHaddr 21021  CHbyte 22022  CHpntr 23023  CHcntr 24024",
      "CMaddr 25025  CMbyte 26026  CMpntr 27027  CMcntr 28028  CAaddr 29029",
      "CAbyte 30030  CApntr 31031  CAcntr 32032  Param1 33033  Param2 34034",
      "Param3 35035  Param4 36036  HexChr 37037  IQRSP  38038  IMode0 39039",
      "spare1 40040  spare2 41041  spare3 42042",
      "SysByt 65324  Prompt  62    CurCmd  20    OldCmd  30    Param0  40",
      "MonMod  50    CmdNbr  60    IQRSDC  70    spare1  80    spare2  90",
      "spare3 100    spare4 110    spare5 120    spare6 130    spare7 255",
      "",
  };
  // Entry 0 and 42 words make 43 items, eight rows of five and one of three; the byte table's 15
  // items make three more rows. An empty row comes first, and the last row compared is the empty
  // one where the cursor rests.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(t.RowText(2 + i), Pad(expected[i])) << "row " << 2 + i;
  EXPECT_EQ(t.RowAttributes(3), "1-12:15/0 13-80:7/0");
  EXPECT_EQ(t.RowAttributes(12), "1-12:15/0 13-80:7/0");
  EXPECT_EQ(t.Row(), 15);
  EXPECT_EQ(t.Col(), 1);
  EXPECT_FALSE(toBoard);
}

TEST(SysVariablesCommand, NoReplyShowsTheErrorThenTheKeptValues) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // The failed fetch does not end the command: its error takes row 3 and pushes the table down one
  // row, to start at row 4.
  SysVariablesCommand(rig.s);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(3), Pad("Receive Error: SysVars & SysByts"));
  EXPECT_EQ(t.RowText(4),
            Pad("SysVar     0  MCFAdr     0  IMode1     0  NMIVec     0  ILoopV     0"));
  // The number after SysByt is the same with no reply at all, so it is not taken from the fetched
  // block.
  EXPECT_EQ(t.RowText(13),
            Pad("SysByt 65324  Prompt   0    CurCmd   0    OldCmd   0    Param0   0"));
}

}  // namespace
}  // namespace tav
