// Ctrl-D end to end with the fakes: the dialog, the fetch, two tables and the screen given back.
#include <gtest/gtest.h>

#include "blockview/commands.h"
#include "fakes/fakes.h"
#include "session/help_box.h"

namespace tav {
namespace {

const std::string kHelpTop =
    " ╔════╤════════════════════╗ ╔════╤═════════════════════╗ ╔════╤══════════════╗ ";

std::string Counting(size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += static_cast<char>(i * 3 & 0xFF);
  return r;
}

// A session row 1 can be told apart in, with the help box shown or hidden.
void StartSession(test::Rig& rig, bool helpShown) {
  rig.s.screen.Print("status line");
  rig.s.screen.SetWindow(2, 24);
  if (helpShown) {
    std::string key;
    ToggleHelpBox(rig.s, key);
  }
}

// Each key wait of the tables takes a picture of the screen, then gets its key.
struct Tables {
  explicit Tables(test::Rig& rig) {
    rig.keyboard.onIdle = [this, &rig] {
      shots.push_back(rig.s.screen);
      rig.keyboard.Press("x");
    };
  }
  std::vector<TextScreen> shots;
};

TEST(TableBlockCommand, TwoTablesThenTheHelpBoxAsItWas) {
  for (bool helpShown : {true, false}) {
    SCOPED_TRACE(helpShown);
    test::Rig rig;
    StartSession(rig, helpShown);
    rig.port.Answer("U4096,512.", Counting(512));
    rig.keyboard.Type("4096\r");
    rig.s.keyText = "\x04";
    Tables tables(rig);
    const bool toBoard = TableBlockCommand(rig.s);

    EXPECT_EQ(rig.port.sent, "U4096,512.");
    EXPECT_EQ(rig.clock.pauses, std::vector<double>{1.0});
    ASSERT_EQ(tables.shots.size(), 2u);
    const TextScreen& low = tables.shots[0];
    const TextScreen& high = tables.shots[1];
    EXPECT_EQ(low.RowText(3),
              " │" + std::string(28, ' ') + "4096 - Table Display" + std::string(28, ' ') + "║ ");
    EXPECT_EQ(low.RowText(5).substr(0, 14), "   0    3    6");
    EXPECT_EQ(high.RowText(3),
              " │" + std::string(28, ' ') + "4352 - Table Display" + std::string(28, ' ') + "║ ");
    EXPECT_EQ(high.RowText(5).substr(0, 14), "   0    3    6");  // byte 257 is 768 mod 256 = 0
    EXPECT_EQ(high.RowText(20).substr(74, 5), "  253");          // byte 512: 1533 mod 256
    for (const TextScreen* shot : {&low, &high}) {
      EXPECT_EQ(shot->RowText(1).substr(0, 11), "status line");
      EXPECT_EQ(shot->RowText(21), std::string(80, ' '));
      EXPECT_EQ(shot->RowText(24), std::string(80, ' '));
    }

    const TextScreen& t = rig.s.screen;
    EXPECT_EQ(rig.s.flag(kHelpHidden), helpShown ? 0 : 1);  // the help box as it was
    EXPECT_EQ(t.RowText(2), helpShown ? kHelpTop : std::string(80, ' '));
    EXPECT_EQ(t.WindowTop(), helpShown ? kAreaTopWithHelp : kAreaTopWithoutHelp);
    EXPECT_EQ(t.Row(), t.WindowTop());
    EXPECT_EQ(t.RowText(t.WindowTop()), std::string(80, ' '));
    EXPECT_EQ(t.RowText(1).substr(0, 11), "status line");
    EXPECT_FALSE(toBoard);
    EXPECT_EQ(rig.s.block.lowHalf, Counting(512).substr(0, 256));
    EXPECT_EQ(rig.s.block.highHalf, Counting(512).substr(256));
  }
}

TEST(TableBlockCommand, TypedAddressForms) {
  struct Case {
    std::string typed, command, secondTitle;
  };
  const Case cases[] = {
      {"", "U0,512.", "256 - Table Display"},
      {"abc", "U0,512.", "256 - Table Display"},
      {"&HFF00", "U65280,512.", "65536 - Table Display"},
      {"-5", "U-5,512.", "251 - Table Display"},
      {"100.5", "U100.5,512.", "356.5 - Table Display"},
  };
  for (const Case& c : cases) {
    test::Rig rig;
    StartSession(rig, false);
    rig.port.Answer(c.command, Counting(512));
    rig.keyboard.Type(c.typed + "\r");
    Tables tables(rig);
    TableBlockCommand(rig.s);
    EXPECT_EQ(rig.port.sent, c.command) << c.typed;
    ASSERT_EQ(tables.shots.size(), 2u) << c.typed;
    EXPECT_NE(tables.shots[1].RowText(3).find(c.secondTitle), std::string::npos) << c.typed;
  }
}

// A silent board after a good fetch: the receive error stays readable and the block from before
// is not drawn under the new address.
TEST(TableBlockCommand, NoReplyAfterAGoodFetchShowsNoTable) {
  test::Rig rig;
  StartSession(rig, true);
  rig.s.block.blockReply = Counting(512);
  rig.keyboard.Type("0\r");
  Tables tables(rig);
  TableBlockCommand(rig.s);
  EXPECT_TRUE(tables.shots.empty());
  EXPECT_EQ(rig.s.screen.RowText(11).substr(0, 34), "Receive Error: Display Table/Graph");
  EXPECT_EQ(rig.s.flag(kHelpHidden), 0);
}

// Of 513 bytes the first 512 are the tables; the last reaches the terminal area and the log once
// the tables are gone.
TEST(TableBlockCommand, WhatFollowsTheBlockIsBoardOutputAfterTheTables) {
  test::Rig rig;
  StartSession(rig, true);
  rig.s.flag(kLogOpen) = 1;
  rig.port.Answer("U0,512.", Counting(512) + "!");
  rig.keyboard.Type("0\r");
  Tables tables(rig);
  TableBlockCommand(rig.s);
  ASSERT_EQ(tables.shots.size(), 2u);
  // The high half is bytes 257-512: the byte past them is no part of it.
  EXPECT_EQ(tables.shots[1].RowText(5).substr(0, 14), "   0    3    6");
  EXPECT_EQ(rig.s.block.blockReply, Counting(512));
  EXPECT_EQ(rig.s.screen.RowText(9), test::Pad("!"));
  EXPECT_EQ(rig.s.flag(kHelpHidden), 0);
}

TEST(TableBlockCommand, AnAddressBeyondSinglePrecisionIsRefusedBeforeAnythingIsSent) {
  for (const char* typed : {"1e39", "1e308", "-1e39", "1e400", "-1e400"}) {
    test::Rig rig;
    StartSession(rig, true);
    rig.keyboard.Type(std::string(typed) + "\r");
    rig.s.keyText = "\x04";
    Tables tables(rig);
    const bool toBoard = TableBlockCommand(rig.s);
    EXPECT_TRUE(rig.port.sent.empty()) << typed;
    EXPECT_TRUE(tables.shots.empty()) << typed;
    EXPECT_EQ(rig.s.screen.RowText(11),
              test::Pad("Start address out of range: " + std::string(typed)));
    EXPECT_TRUE(rig.s.screen.RowAttributes(11).starts_with(
        "1-" + std::to_string(28 + std::string(typed).size()) + ":12/0 "))
        << rig.s.screen.RowAttributes(11);
    EXPECT_FALSE(toBoard);
  }
}

// A large finite address goes out as its number text forms it.
TEST(TableBlockCommand, ALargeAddressIsSentInItsNumberForm) {
  struct Case {
    const char* typed;
    const char* sent;
  };
  for (const Case c : {Case{"1e7", "U1E+07,512."}, Case{"10000000", "U1E+07,512."},
                       Case{"9999999", "U9999999,512."}, Case{"-1.5e7", "U-1.5E+07,512."}}) {
    test::Rig rig;
    StartSession(rig, true);
    rig.keyboard.Type(std::string(c.typed) + "\r");
    rig.s.keyText = "\x04";
    Tables tables(rig);
    TableBlockCommand(rig.s);
    EXPECT_EQ(rig.port.sent, c.sent) << c.typed;
  }
}

TEST(TableBlockCommand, ShortBlockIsNotDisplayed) {
  struct Case {
    std::string kept, answer;
  };
  // A short reply, and no reply with nothing kept: one receive error either way.
  for (const Case& c : {Case{Counting(512), Counting(100)}, Case{"", ""}}) {
    for (bool helpShown : {true, false}) {
      test::Rig rig;
      StartSession(rig, helpShown);
      rig.s.block.blockReply = c.kept;
      if (!c.answer.empty()) rig.port.Answer("U0,512.", c.answer);
      rig.keyboard.Type("0\r");
      rig.s.keyText = "\x04";
      Tables tables(rig);
      const bool toBoard = TableBlockCommand(rig.s);
      EXPECT_TRUE(tables.shots.empty());
      const TextScreen& t = rig.s.screen;
      const int top = helpShown ? kAreaTopWithHelp : kAreaTopWithoutHelp;
      // New line, the prompt and its answer, then the error line.
      EXPECT_EQ(t.RowText(top + 1).substr(0, 16), "Start address: 0");
      EXPECT_EQ(t.RowText(top + 2).substr(0, 35), "Receive Error: Display Table/Graph ");
      EXPECT_EQ(t.RowAttributes(top + 2), "1-34:12/0 35-80:7/0");
      // A short reply's bytes follow as board output.
      EXPECT_EQ(t.RowText(top + 3) == std::string(80, ' '), c.answer.empty());
      EXPECT_EQ(t.RowText(2), helpShown ? kHelpTop : std::string(80, ' '));
      EXPECT_EQ(rig.s.flag(kHelpHidden), helpShown ? 0 : 1);
      EXPECT_EQ(t.WindowTop(), top);
      EXPECT_FALSE(toBoard);
      EXPECT_EQ(rig.s.block.blockReply, c.answer);
    }
  }
}

}  // namespace
}  // namespace tav
