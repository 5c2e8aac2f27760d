// The terminal session against tavsim as a user's terminal shows it: the start-up screen and the
// probe's bar, the status line, the help box toggle, typed and received text, the quit screen
// with the information lines, a port that does not exist, and the board going away and back.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

std::string Blank(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

std::string Repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

void ExpectBlankRows(const Terminal& t, int from, int to) {
  for (int row = from; row <= to; ++row) EXPECT_EQ(t.RowText(row), Blank(80)) << row;
}

TEST(SessionE2E, StartUpScreenEndsWithTheReadyBar) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();

  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_TRUE(HelpBoxShown(t)) << t.ScreenText();
  // tavsim's answer stands in the brackets as it came, its CR and LF as their glyphs.
  EXPECT_EQ(t.RowText(9), CentredRow("TAV ready. Responded 'H' with [TAV-BIOS 2.0 ready♪◙]"));
  EXPECT_EQ(t.ForegroundRow(9), Repeat('f', 80));
  EXPECT_EQ(t.BackgroundRow(9), Repeat('2', 80));
  ExpectBlankRows(t, 10, 25);
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{11, 1}));
}

TEST(SessionE2E, SilentBoardGetsTheNotReadyBar) {
  Simulator sim({"--no-pacing", "--silent"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  const std::string text = "TAV probably not ready. Did not answer 'H'";
  EXPECT_EQ(t.RowText(9), CentredRow(text));
  EXPECT_EQ(t.ForegroundRow(9), Repeat('e', 80));
  EXPECT_EQ(t.BackgroundRow(9), Repeat('4', 80));
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_TRUE(HelpBoxShown(t)) << t.ScreenText();
}

// No transfer, no log, both echoes on: the four idle indicators grey, the rest black on cyan.
TEST(SessionE2E, IdleStatusLineColours) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  ASSERT_EQ(t.RowText(1), IdleStatusLine());
  //                  1-41: fixed text and name field; Rcv 42-44, Xmt 46-48, Log 50-52, Dsk 54-56
  const std::string fg = Repeat('0', 41) + "777" + "0" + "777" + "0" + "777" + "0" + "777" +
                         // "│echo:" 57-62, Locl 63-66, "│" 67, Dist 68-71, "║^H=Hlp│ " 72-80
                         Repeat('0', 6) + "0000" + "0" + "0000" + Repeat('0', 9);
  EXPECT_EQ(t.ForegroundRow(1), fg);
  EXPECT_EQ(t.BackgroundRow(1), Repeat('3', 80));
}

TEST(SessionE2E, BackspaceTogglesTheHelpBoxAndClearsTheTerminalArea) {
  Simulator sim({"--echo", "--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("ab");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11).starts_with("abab"); })) << t.ScreenText();

  t.Send("\x7f");  // the Backspace key
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(2) == Blank(80); })) << t.ScreenText();
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  ExpectBlankRows(t, 2, 25);
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{2, 1}));

  t.Send("\x7f");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(2) == HelpBoxRow(2); })) << t.ScreenText();
  EXPECT_TRUE(HelpBoxShown(t)) << t.ScreenText();
  ExpectBlankRows(t, 9, 25);
  EXPECT_EQ(t.Cursor(), (std::pair<int, int>{9, 1}));

  // The toggle key never reached the board: the next key's echo is all that comes back.
  t.Send("x");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(9).starts_with("xx"); })) << t.ScreenText();
  EXPECT_EQ(t.RowText(9), PaddedRow("xx"));
}

// Typed keys are all sent and echoed (colour 3) before the board's echo (colour 7); the
// terminal's cursor stands where the next character goes, also after a new line that changed no
// cell.
struct TypedCase {
  const char* name;
  std::vector<std::string> keys;  // sent one after another, each once the screen is quiet
  std::string row11, colours;     // row 11, and the colours of its first columns
  std::pair<int, int> cursor;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.name;
}

class TypedKeys : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedKeys, EchoLocallyThenFromTheBoard) {
  const TypedCase& c = GetParam();
  Simulator sim({"--echo", "--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  for (const std::string& keys : c.keys) {
    t.Settle(200);
    t.Send(keys);
  }
  ASSERT_TRUE(t.WaitUntil([&] {
    return t.RowText(11) == PaddedRow(c.row11) && t.Cursor() == c.cursor;
  })) << t.ScreenText()
      << t.Cursor().first << "," << t.Cursor().second;
  EXPECT_EQ(t.ForegroundRow(11).substr(0, c.colours.size()), c.colours);
  EXPECT_EQ(t.BackgroundRow(11).substr(0, 6), "000000");
  ExpectBlankRows(t, 12, 25);
}

// Enter is a new line on the screen alone: nothing is sent, no cell changes.
INSTANTIATE_TEST_SUITE_P(SessionE2E, TypedKeys,
                         testing::Values(TypedCase{"Letters", {"abc"}, "abcabc", "333777", {11, 7}},
                                         TypedCase{"Enter", {"a", "\r"}, "aa", "37", {12, 1}}),
                         [](const testing::TestParamInfo<TypedCase>& info) {
                           return std::string(info.param.name);
                         });

// Received text through the terminal loop: CR starts a new line, LF does nothing, and the
// terminal's cursor follows, even where nothing else changed (a CR arriving alone). The banner
// comes well after the probe and its table fetch, so the loop shows it.
struct ReceivedCase {
  const char* name;
  const char* banner;
  std::vector<std::string> rows;  // from row 11 on
  std::pair<int, int> cursor;
};

void PrintTo(const ReceivedCase& c, std::ostream* os) {
  *os << c.banner;
}

class ReceivedText : public testing::TestWithParam<ReceivedCase> {};

TEST_P(ReceivedText, CrStartsANewLineAndLfDoesNothing) {
  Simulator sim({"--no-pacing", "--banner", GetParam().banner, "--banner-delay-ms", "2000"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  ASSERT_EQ(t.RowText(9), CentredRow("TAV ready. Responded 'H' with [TAV-BIOS 2.0 ready♪◙]"));
  const std::vector<std::string>& rows = GetParam().rows;
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        return t.Cursor() == GetParam().cursor &&
               (rows.empty() || t.RowText(10 + static_cast<int>(rows.size())) != Blank(80));
      },
      5000))
      << t.ScreenText() << t.Cursor().first << "," << t.Cursor().second;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    EXPECT_EQ(t.RowText(row), PaddedRow(rows[i])) << row;
    EXPECT_EQ(t.ForegroundRow(row), Repeat('7', 80)) << row;
  }
  ExpectBlankRows(t, 11 + static_cast<int>(rows.size()), 25);
}

INSTANTIATE_TEST_SUITE_P(SessionE2E, ReceivedText,
                         testing::Values(ReceivedCase{"CrLf", "AB\\r\\nC", {"AB", "C"}, {12, 2}},
                                         ReceivedCase{"LfAlone", "AB\\nC", {"ABC"}, {11, 4}},
                                         ReceivedCase{"LoneCr", "\\r", {}, {12, 1}}),
                         [](const testing::TestParamInfo<ReceivedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SessionE2E, CtrlAShowsThePublicProcedureTable) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x01");
  ASSERT_TRUE(t.WaitForText("WarmSt 2573")) << t.ScreenText();
  const std::string screen = t.ScreenText();
  const std::vector<std::string> expected = {
      "PubPro 8192   UseEnd 8448   TAVVer 8512   CrLfP  8576   DumpIt 8640",
      "WhoWho 8704   AscBin 8768   BinAsc 8832   BinDec 8896   ChkAF  8960",
      "ChkNbr 9024   CrLfS  9088   DecBin 9152   Div16  9216   DmpAsc 9280",
      "GetAsc 9344   IQDrop 9408   IQDump 9472   IQPop  9536   IQPush 9600",
      "IQTest 9664   LinDmp 9728   MulTen 9792   RTSgo  9856   RTStop 9920",
      "SetPar 9984   SetVar10048   SDelay    0   LDelay    0   Versi0    0",
      "WarmSt 2573",
  };
  int first = 0;
  for (int row = 9; row <= 24; ++row) {
    if (t.RowText(row).starts_with("PubPro 8192")) first = row;
  }
  ASSERT_GT(first, 0) << screen;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.RowText(first + static_cast<int>(i)), PaddedRow(expected[i])) << screen;
  }
  // The heading item and the fixed WarmSt label in 15, the entries in 7.
  EXPECT_EQ(t.ForegroundRow(first).substr(0, 17), Repeat('f', 11) + Repeat('7', 6));
  EXPECT_EQ(t.ForegroundRow(first + 6).substr(0, 11), Repeat('f', 11));
  // The key itself never reached the board: nothing came back after the table.
  t.Pump(200);
  EXPECT_EQ(t.RowText(first + 7), Blank(80)) << t.ScreenText();
}

TEST(SessionE2E, F1WithinTheQuitWaitShowsTheInformationLines) {
  Simulator sim({"--no-pacing"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("\x11");  // ^Q
  ASSERT_TRUE(t.WaitForText("Info = F1 (2 sec)")) << t.ScreenText();
  t.Send("\x1bOP");  // F1
  ASSERT_TRUE(t.WaitForText("TAVTERM  Version 210")) << t.ScreenText();
  EXPECT_EQ(t.RowText(6), CentredRow("Program termination on user request - TAV disconnected"));
  EXPECT_EQ(t.RowText(8), PaddedRow("Info = F1 (2 sec)"));
  EXPECT_EQ(t.RowText(10), PaddedRow("TAVTERM  Version 210        For TAV-BIOS Version 2"));
  EXPECT_EQ(t.ForegroundRow(10).substr(0, 50), Repeat('f', 50));
  EXPECT_EQ(t.RowText(11), PaddedRow("ERROR3   Version 231"));
  EXPECT_EQ(t.RowText(12), PaddedRow("VELTOOL Version 214"));
  EXPECT_EQ(t.ForegroundRow(11).substr(0, 20), Repeat('7', 20));
  EXPECT_NE(t.RowText(14), Blank(80));  // the maker's contact line
  // The information lines stay until a key.
  t.Pump(300);
  ASSERT_TRUE(t.Running());
  t.Send("k");
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectModesRestored(t);
}

TEST(SessionE2E, MissingDeviceEndsOnTheFatalScreen) {
  Terminal t(TavtermOn("/nonexistent/tav-com1"));
  ASSERT_TRUE(AnswerPortQuestion(t)) << t.ScreenText();
  ASSERT_TRUE(t.WaitForText("Abort ob unrecoverable error")) << t.ScreenText();
  EXPECT_EQ(t.RowText(6), CentredRow("Abort ob unrecoverable error"));
  EXPECT_EQ(t.ForegroundRow(6), Repeat('e', 80));
  EXPECT_EQ(t.BackgroundRow(6), Repeat('4', 80));
  EXPECT_EQ(t.BackgroundRow(1), Repeat('4', 80));  // the title box in 7 on 4
  EXPECT_EQ(t.ForegroundRow(2).substr(2, 76), Repeat('f', 76));

  ASSERT_TRUE(t.WaitForText("device unavailable / Peripheriegerät nicht verfügbar"))
      << t.ScreenText();
  EXPECT_EQ(t.RowText(2),
            PaddedRow("* *   F A T A L  E R R O R   /   B Ö S A R T I G E R  F E H L E R   * *"));
  EXPECT_EQ(t.Foreground(2, 1), 12);
  EXPECT_EQ(t.RowText(4), PaddedRow("device unavailable / Peripheriegerät nicht verfügbar"));
  EXPECT_EQ(t.ForegroundRow(4).substr(0, 52), Repeat('e', 52));
  EXPECT_EQ(t.BackgroundRow(4), Repeat('0', 80));
  EXPECT_EQ(t.RowText(7),
            PaddedRow("---> the device or hardware!  /  das Gerät oder die Hardware!"));
  EXPECT_EQ(t.RowText(11), PaddedRow("Error Number: 0  - 68"));
  ASSERT_TRUE(t.WaitForText("Please press ---> [RET] <--- drücken, bitte")) << t.ScreenText();
  EXPECT_EQ(t.RowText(13), PaddedRow("Please press ---> [RET] <--- drücken, bitte"));

  t.Send("\r");
  const int status = t.WaitExit();
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
  EXPECT_LT(status, 128);  // ended by itself, not by a signal
  ExpectModesRestored(t);
}

// The board goes away mid-session (tavsim ends) and comes back on the same link: one bar, one
// key to acknowledge it, then the port finds the new line by itself.
TEST(SessionE2E, BoardStoppedAndStartedAgainMidSession) {
  Simulator sim({"--echo", "--no-pacing", "--banner", "board up\\r\\n"});
  Terminal t(TavtermOn(sim.Link()));
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  t.Send("a");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11).starts_with("aa"); })) << t.ScreenText();

  ASSERT_EQ(sim.Stop(), 0);
  const std::string bar = "Device I/O error - data probably lost";
  ASSERT_TRUE(t.WaitForText(bar)) << t.ScreenText();
  int barRow = 0;
  for (int row = 9; row <= 24; ++row) {
    if (t.RowText(row).find(bar) != std::string::npos) barRow = row;
  }
  EXPECT_EQ(t.RowText(barRow), CentredRow(bar));
  EXPECT_EQ(t.ForegroundRow(barRow), Repeat('e', 80));
  EXPECT_EQ(t.BackgroundRow(barRow), Repeat('4', 80));
  const std::string ack = "Task aborted! Press a key to acknowledge message...";
  EXPECT_EQ(t.RowText(barRow + 1), CentredRow(ack));
  EXPECT_EQ(t.ForegroundRow(barRow + 1), Repeat('f', 80));

  t.Send("k");  // acknowledged, and not sent anywhere
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText().find(bar) == std::string::npos; }))
      << t.ScreenText();
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_TRUE(HelpBoxShown(t)) << t.ScreenText();
  ExpectBlankRows(t, 9, 24);
  // Row 25 says the line is down for as long as it is.
  EXPECT_EQ(t.RowText(25), PaddedRow(kLineLostNote));

  // Back again: the port reopens the link by itself (tavsim greets each opening with its
  // banner), and the lost line is not reported a second time.
  sim.Start();
  bool barAgain = false;
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        barAgain = barAgain || t.ScreenText().find(bar) != std::string::npos;
        return t.RowText(9).starts_with("board up");
      },
      5000))
      << t.ScreenText();
  EXPECT_FALSE(barAgain);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow("reconnected"); }))
      << t.ScreenText();
  // ...for a few seconds, then row 25 is blank again.
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); }, 10000)) << t.ScreenText();
  t.Send("z");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(10).starts_with("zz"); })) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(10).substr(0, 2), "37");
}

}  // namespace
}  // namespace tav::e2e
