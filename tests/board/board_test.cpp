// The board layer on a fake port and a clock that does not sleep: the bytes each operation puts
// on the wire, the waits, the decoding, and each way an exchange fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/exchange.h"
#include "board/memory_block.h"
#include "board/monitor_tables.h"
#include "board/monitor_texts.h"
#include "board/transfers.h"
#include "fakes/fakes.h"

namespace tav::board {
namespace {

using test::FakeClock;
using test::FakePort;

struct BoardRig {
  FakePort port;
  FakeClock clock;
  std::string output;  // board output handed to the link's sink
  Link link{port, clock, [this](std::string_view b) { output.append(b); }};
};

TEST(BoardExchange, PubProFetchSendsBothCommandsWithCrAndDecodesTheList) {
  BoardRig r;
  r.port.incoming = "banner";  // waiting before the first command: board output, not a reply
  r.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  std::string list;
  for (int i = 1; i <= 29; ++i) list += {static_cast<char>(i), '\x21'};
  r.port.Answer("U8192,52.\r", list);
  PubProTable table{};
  Failure why;
  size_t read = 0;
  ASSERT_TRUE(FetchPubPro(r.link, table, read, &why));
  EXPECT_EQ(read, 30u);  // the vector and 29 entries
  EXPECT_EQ(r.port.sent, "U100,2.\rU8192,52.\r");
  EXPECT_EQ(r.output, "banner");
  EXPECT_EQ(table[0], 8192);
  EXPECT_EQ(table[1], 1 + 256 * 0x21);
  EXPECT_EQ(table[29], 29 + 256 * 0x21);
  // Each reply is what came within its 0.2 s.
  EXPECT_EQ(std::count(r.clock.pauses.begin(), r.clock.pauses.end(), 0.2), 2);
}

TEST(BoardExchange, MissingVectorSendsNoListCommand) {
  BoardRig r;
  PubProTable table{};
  table[3] = 7;
  Failure why;
  size_t read = 0;
  EXPECT_FALSE(FetchPubPro(r.link, table, read, &why));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(r.port.sent, "U100,2.\r");
  EXPECT_EQ(why.command, "U100,2.");
  EXPECT_EQ(why.fault, Fault::kNoAnswer);
  EXPECT_EQ(why.what, "Receive Error: Vector to PubPro");
  EXPECT_EQ(table[3], 7);
}

TEST(BoardExchange, NoAnswerAfterTheLineWentAwayIsALostLine) {
  BoardRig r;
  r.port.beforeWrite = [&](std::string_view) { ++r.port.losses; };
  Failure why;
  EXPECT_FALSE(Query(r.link, "AVer.", LineEnd::kNone, 0.5, {}, "x", &why));
  EXPECT_EQ(why.fault, Fault::kLineLost);
  EXPECT_EQ(why.command, "AVer.");
}

TEST(BoardExchange, ABoardThatNeverGoesQuietGetsNoCommand) {
  BoardRig r;
  r.clock.onPause = [&](double) { r.port.incoming += "."; };  // a byte in every pause
  Failure why;
  EXPECT_FALSE(FetchExtendedVersion(r.link, &why));
  EXPECT_EQ(why.fault, Fault::kStillSending);
  EXPECT_EQ(r.port.sent, "");
  EXPECT_GE(r.clock.now, kQuietLimitSeconds);
  EXPECT_FALSE(r.output.empty());
}

// A line lost while it is watched for quiet: what came before the loss is board output, a later
// connection's bytes are not, and the command never goes out.
TEST(BoardExchange, ALossDuringTheQuietWaitWithholdsTheCommand) {
  BoardRig r;
  r.clock.onPause = [&](double) {
    if (r.port.losses > 0) return;
    r.port.incoming += std::string("abc") + "Port's device already in use\r\nTA";
    r.port.beforeLoss = 3;
    ++r.port.losses;
  };
  Failure why;
  EXPECT_FALSE(Query(r.link, "U0,512.", LineEnd::kNone, 1, {}, "x", &why));
  EXPECT_EQ(why.fault, Fault::kLineLost);
  EXPECT_EQ(why.what, kLostBeforeCommand);
  EXPECT_EQ(r.port.sent, "");
  EXPECT_EQ(r.output, "abc");
}

// A loss during a reply's wait: what came before it is the reply, a later connection's bytes are
// not, and the loss is said; a checked exchange fails with what came before the loss counted.
TEST(BoardExchange, ALossDuringTheReplyKeepsWhatCameBeforeIt) {
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    for (const size_t size : {4u, 8u}) {
      BoardRig r;
      r.link.checked = checked;
      r.port.Answer("AVer.", "V1.0");
      r.clock.onPause = [&](double) {
        if (r.port.losses > 0 || r.port.sent.empty()) return;  // once the command is out
        r.port.beforeLoss = r.port.incoming.size();  // "V1.0", or what of it is still waiting
        r.port.incoming += "TA";
        r.port.losses = 1;
      };
      Failure why;
      const auto reply = Query(r.link, "AVer.", LineEnd::kNone, 0.5, {size, false}, "x", &why);
      EXPECT_EQ(why.fault, Fault::kLineLost);
      if (checked) {
        EXPECT_FALSE(reply);
        EXPECT_EQ(why.got, 4u);
      } else {
        EXPECT_EQ(reply, "V1.0") << size;
      }
    }
  }
}

// A line whose server hands a steady stream on in pieces: gaps shorter than the line's own quiet
// gap are inside the stream.
TEST(BoardExchange, TheLinesOwnQuietGapIsWaitedFor) {
  for (const double gap : {0.0, 0.1}) {
    BoardRig r;
    r.port.quietGap = gap;
    double last = 0;
    r.clock.onPause = [&](double) {
      if (r.clock.now - last >= 0.067 && r.clock.now < 1.0)
        r.port.incoming += "x", last = r.clock.now;
    };
    ASSERT_TRUE(WaitForQuietLine(r.link, nullptr));
    if (gap > 0) {
      EXPECT_GE(r.clock.now, 1.0 + gap - 0.07) << gap;
    }
    if (gap == 0) {
      EXPECT_LT(r.clock.now, 0.2) << gap;
    }
  }
}

TEST(BoardExchange, QuietLineWaitsOutTheEchoTime) {
  BoardRig r;
  r.link.notQuietBefore = 0.3;
  ASSERT_TRUE(WaitForQuietLine(r.link, nullptr));
  EXPECT_GE(r.clock.now, 0.3);
}

TEST(BoardTables, ShortSystemBlockLeavesTheTables) {
  BoardRig r;
  r.port.Answer("U65280,98.", std::string(97, '\x01'));
  SysVarTable vars{};
  SysBytTable bytes{};
  vars[1] = 5;
  Failure why;
  EXPECT_FALSE(FetchSysVars(r.link, vars, bytes, &why));
  EXPECT_EQ(why.fault, Fault::kShortAnswer);
  EXPECT_EQ(why.got, 97u);
  EXPECT_EQ(vars[1], 5);
  EXPECT_EQ(r.port.sent, "U65280,98.");
}

TEST(BoardTables, SystemBlockDecodesWordsThenBytes) {
  std::string block;
  for (int i = 0; i < 42; ++i) block += {static_cast<char>(i), '\x01'};
  for (int j = 1; j <= 14; ++j) block += static_cast<char>(200 + j);
  SysVarTable vars{};
  SysBytTable bytes{};
  ASSERT_TRUE(DecodeSysVars(block, vars, bytes));
  // Entry 0 is the address of the block and is not read from it. Words and bytes both count from
  // 1, so vars[42] comes from the last pair, 41 and 1. The values above 200 show that bytes are
  // read as unsigned.
  EXPECT_EQ(vars[0], 65280);
  EXPECT_EQ(vars[1], 256);
  EXPECT_EQ(vars[42], 41 + 256);
  EXPECT_EQ(bytes[1], 201);
  EXPECT_EQ(bytes[14], 214);
}

TEST(BoardTexts, VersionRoutineThenTheChVariablesAfterHalfASecond) {
  BoardRig r;
  PubProTable table{};
  table[5] = 8704;
  r.port.Answer("E8704.H.", "TAV-BIOS V2.0\r\n");
  std::string printed;
  ASSERT_TRUE(RunVersionRoutine(
      r.link, table, 27, [&](std::string_view b) { printed.append(b); }, nullptr));
  ASSERT_EQ(r.port.writes.size(), 2u);
  EXPECT_EQ(r.port.writes[0], "E8704.H.");
  EXPECT_EQ(r.port.writes[1], std::string("D65320,8,\x54\xFF\x01\x00\x54\xFF\x00\x00", 17));
  EXPECT_EQ(printed, "TAV-BIOS V2.0\r\n");
  EXPECT_EQ(r.output, "");
  EXPECT_NE(std::find(r.clock.pauses.begin(), r.clock.pauses.end(), 0.5), r.clock.pauses.end());
}

TEST(BoardTexts, NoVersionRoutineFromAnEntryTheBoardNeverGave) {
  BoardRig r;
  PubProTable table{};  // entry 5 is 0: the board's cold start
  Failure why;
  EXPECT_FALSE(RunVersionRoutine(r.link, table, 5, nullptr, &why));
  EXPECT_EQ(why.fault, Fault::kTableUnread);
  EXPECT_EQ(r.port.sent, "");
}

// A vector reply of other than the word's two bytes builds no list command, on either kind of
// line; the table keeps its entry 0.
TEST(BoardTables, OnlyAWholeVectorGivesTheListCommand) {
  for (const bool checked : {false, true}) {
    for (const std::string& vector : {std::string("\x05"), std::string("\x00\x20\x01", 3)}) {
      BoardRig r;
      r.link.checked = checked;
      r.port.Answer("U100,2.\r", vector);
      PubProTable table{};
      size_t read = 0;
      Failure why;
      EXPECT_FALSE(FetchPubPro(r.link, table, read, &why));
      EXPECT_EQ(r.port.sent, "U100,2.\r");
      EXPECT_EQ(why.got, vector.size());
      EXPECT_EQ(why.fault, vector.size() < 2 ? Fault::kShortAnswer : Fault::kLongAnswer);
      EXPECT_EQ(table[0], 0);
      EXPECT_EQ(read, 0u);
    }
  }
}

// A checked link (the commands for scripts): a reply ends once it is whole, and one that is short,
// too long, a text cut short, or lost right after it fails.
TEST(CheckedExchange, RepliesEndWhenWholeAndWrongOnesFail) {
  struct Case {
    const char* name;
    std::string command, reply;
    ReplyShape shape;
    Fault fault;
    size_t got;
    bool loseAfter = false;
  };
  const Case cases[] = {
      {"whole block", "U0,512.", std::string(512, 'b'), {512}, Fault::kNone, 512},
      {"one byte more", "U0,512.", std::string(513, 'b'), {512}, Fault::kLongAnswer, 513},
      {"short block", "U0,512.", std::string(300, 'b'), {512}, Fault::kShortAnswer, 300},
      {"silent", "U0,512.", "", {512}, Fault::kNoAnswer, 0},
      {"whole text", "AVer.", "TAV-BIOS Ext-A\r\n", {0, true}, Fault::kNone, 16},
      {"text cut short", "AVer.", "TAV-B", {0, true}, Fault::kShortAnswer, 5},
      {"lost right after", "U0,2.", "ab", {2}, Fault::kLineLost, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRig r;
    r.link.checked = true;
    if (!c.reply.empty()) r.port.Answer(c.command, c.reply);
    bool lost = false;
    r.clock.onPause = [&](double) {
      if (c.loseAfter && !r.port.sent.empty() && r.port.incoming.empty() && !lost)
        lost = true, ++r.port.losses;
    };
    Failure why;
    const auto reply =
        Query(r.link, c.command, LineEnd::kNone, 1.0, c.shape, "Receive Error: X", &why);
    EXPECT_EQ(why.fault, c.fault);
    if (c.fault == Fault::kNone) {
      EXPECT_EQ(reply.value_or(""), c.reply);
      // Ended a quiet gap after the last byte, not at the end of the wait.
      EXPECT_LT(r.clock.now, 0.2);
    } else {
      EXPECT_FALSE(reply);
      EXPECT_EQ(why.got, c.got);
      EXPECT_EQ(why.command, c.command);
    }
  }
}

TEST(CheckedExchange, BytesBeforeTheCommandSendNoCommand) {
  BoardRig r;
  r.link.checked = true;
  r.port.incoming = "TAV boot\r\n> ";  // came after the quiet line
  Failure why;
  EXPECT_FALSE(WriteCommand(r.link, "AVer.", LineEnd::kNone, &why));
  EXPECT_EQ(why.fault, Fault::kEarlyAnswer);
  EXPECT_EQ(why.got, 12u);
  EXPECT_EQ(r.port.sent, "");
  EXPECT_EQ(r.output, "TAV boot\r\n> ");
}

TEST(CheckedExchange, UploadSeesBytesPastTheCount) {
  BoardRig r;
  r.link.checked = true;
  auto losses = StartUpload(r.link, "0", "4", nullptr);
  ASSERT_TRUE(losses);
  EXPECT_EQ(r.port.sent, "U0,4.");
  r.port.incoming = "abcd";
  r.clock.onPause = [&](double) {
    if (r.clock.pauses.size() == 2) r.port.incoming += "e";  // within the quiet gap after it
  };
  UploadWatch watch;
  const UploadResult res = TakeUpload(r.link, 4, *losses, watch);
  EXPECT_EQ(res.received, 4);
  EXPECT_EQ(res.beyond, "e");
}

TEST(BoardTexts, DefinedWordNamesSplitAtSeparatorsAndLineEnds) {
  // The separator before a line end must not yield an empty name.
  EXPECT_EQ(DefinedWordNames("Ver, List, \r\nGo, Boot, \r\n"),
            (std::vector<std::string>{"Ver", "List", "Go", "Boot"}));
}

TEST(BoardBlock, ShortBlockIsNotWhole) {
  std::string block, beyond;
  Failure why;
  EXPECT_FALSE(WholeBlock(std::string(511, 'a'), "U0,512.", block, beyond, &why));
  EXPECT_EQ(why.got, 511u);
  EXPECT_EQ(why.command, "U0,512.");
  ASSERT_TRUE(WholeBlock(std::string(512, 'a') + "xy", "U0,512.", block, beyond, &why));
  EXPECT_EQ(block.size(), 512u);
  EXPECT_EQ(beyond, "xy");
  EXPECT_EQ(BlockCommand("4096"), "U4096,512.");
}

TEST(BoardTransfers, UploadTakesExactlyTheCountAndHandsOnTheRest) {
  BoardRig r;
  std::vector<std::string> pieces = {"abc", "", "defgh"};
  size_t next = 0;
  std::string stored;
  UploadWatch watch;
  watch.idle = [&] {
    if (next < pieces.size()) r.port.incoming += pieces[next++];
  };
  watch.store = [&](std::string_view p) { stored.append(p); };
  const UploadResult res = TakeUpload(r.link, 6, r.port.LineLosses(), watch);
  EXPECT_EQ(stored, "abcdef");
  EXPECT_EQ(res.received, 6);
  EXPECT_EQ(res.beyond, "gh");
  EXPECT_FALSE(res.lineLost || res.stopped);
}

TEST(BoardTransfers, UploadEndsAtALostLineOrWhenTheWatchSaysSo) {
  BoardRig r;
  r.port.incoming = "abcd";
  int polls = 0;
  UploadWatch watch;
  watch.idle = [&] {
    r.port.incoming = "late" + std::string("new board");
    r.port.beforeLoss = 4;
    ++r.port.losses;
  };
  UploadResult res = TakeUpload(r.link, 10, 0, watch);
  // What came before the loss is the upload's, a later connection's bytes are not, and the
  // upload ends short.
  EXPECT_TRUE(res.lineLost);
  EXPECT_EQ(res.received, 8);
  EXPECT_EQ(res.beyond, "");
  EXPECT_EQ(r.port.writes.size(), 0u);

  // The last bytes came before the loss: the upload is whole.
  BoardRig whole;
  whole.port.incoming = "abcd";
  watch.idle = [&] {
    whole.port.incoming = "efghij";
    whole.port.beforeLoss = 6;
    ++whole.port.losses;
  };
  res = TakeUpload(whole.link, 8, 0, watch);
  EXPECT_FALSE(res.lineLost);
  EXPECT_EQ(res.received, 8);
  EXPECT_EQ(res.beyond, "ij");

  BoardRig q;
  watch = {};
  watch.goOn = [&] { return ++polls < 3; };
  res = TakeUpload(q.link, 10, 0, watch);
  EXPECT_TRUE(res.stopped);
  EXPECT_EQ(res.received, 0);
}

TEST(BoardTransfers, DownloadInPiecesMadeUpWithZerosAndCutByALostLine) {
  BoardRig r;
  std::string file(2500, 'x');
  size_t at = 0;
  auto read = [&](size_t n) {
    std::string piece = file.substr(at, n);
    at += piece.size();
    if (at >= 2048) file.resize(2400);  // the file shrinks while it is sent
    return piece;
  };
  DownloadResult out = SendDownload(r.link, 2500, 0, read, nullptr);
  ASSERT_EQ(r.port.writes.size(), 3u);
  EXPECT_EQ(r.port.writes[0].size(), 1024u);
  EXPECT_EQ(r.port.writes[2], std::string(352, 'x') + std::string(100, '\0'));
  EXPECT_EQ(out.sent, 2500);
  EXPECT_EQ(out.filled, 100);

  BoardRig q;
  q.port.beforeWrite = [&](std::string_view) {
    if (q.port.writes.size() == 1) ++q.port.losses, q.port.lastWriteSent = 300;
  };
  out = SendDownload(
      q.link, 4096, 0, [](size_t n) { return std::string(n, 'y'); }, nullptr);
  EXPECT_TRUE(out.lineLost);
  EXPECT_EQ(out.sent, 1024 + 300);
  EXPECT_EQ(q.port.writes.size(), 2u);  // nothing more after the loss
  // On a checked link a write the line takes only part of ends the download with that part.
  BoardRig stalled;
  stalled.link.checked = true;
  stalled.port.beforeWrite = [&](std::string_view) {
    if (stalled.port.writes.size() == 1) stalled.port.lastWriteSent = 100;
  };
  out = SendDownload(
      stalled.link, 4096, 0, [](size_t n) { return std::string(n, 'z'); }, nullptr);
  EXPECT_TRUE(out.stalled);
  EXPECT_EQ(out.sent, 1024 + 100);
  EXPECT_EQ(stalled.port.writes.size(), 2u);
  EXPECT_EQ(DownloadCommand("30000", 4096), "D30000,4096.");
  EXPECT_EQ(UploadCommand("0", "65536"), "U0,65536.");
}

}  // namespace
}  // namespace tav::board
