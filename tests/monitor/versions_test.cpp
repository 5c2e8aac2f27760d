// The version commands and the defined-words list.
#include <gtest/gtest.h>

#include "board/monitor_texts.h"
#include "fakes/fakes.h"
#include "monitor/commands.h"

namespace tav {
namespace {

using test::Pad;

TEST(TavVersionCommand, StartsWhoWhoPausesThenSetsTheChVariables) {
  test::Rig rig;
  rig.s.board.PubPro[5] = 300;
  // A count of 27 means entries 0 to 26 came from the board, which covers WhoWho at 5. Without it
  // the command would refuse to send.
  rig.s.board.PubProRead = 27;
  rig.s.keyText = "\x15";
  const bool toBoard = TavVersionCommand(rig.s);
  // Four words, low byte first: 65364, 1, 65364, 0. Word i of the system block lies at 65280 + 2 x
  // (i - 1), so 65320 is word 21 and the data fills words 21 to 24, CHaddr to CHcntr. The length 8
  // is given because the data holds zero bytes.
  const std::string data("\x54\xFF\x01\x00\x54\xFF\x00\x00", 8);
  EXPECT_EQ(rig.port.writes, (std::vector<std::string>{"E300.H.", "D65320,8," + data}));
  // Nine characters of "D65320,8," and eight of data: a string cut at its first zero byte would be
  // shorter.
  EXPECT_EQ(rig.port.writes[1].size(), 17u);
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{0.5});
  EXPECT_FALSE(toBoard);
  EXPECT_EQ(rig.s.screen.RowText(1), Pad(""));
}

TEST(TavVersionCommand, PauseComesBetweenTheTwoCommands) {
  test::Rig rig;
  rig.s.board.PubPro[5] = 8704;
  rig.s.board.PubProRead = 27;
  size_t sentAtPause = 0;
  // The list of pauses cannot tell when a pause came, so the hook notes how much had been sent by
  // then: the eight characters of "E8704.H." and nothing of the D command.
  rig.clock.onPause = [&](double) { sentAtPause = rig.port.sent.size(); };
  TavVersionCommand(rig.s);
  EXPECT_EQ(rig.port.sent.substr(0, 8), "E8704.H.");
  EXPECT_EQ(sentAtPause, 8u);
}

// WhoWho's entry never came from the board (a start-up without an answer, a list cut short
// before it): no "E" to an address the board did not give.
TEST(TavVersionCommand, NothingSentWithoutWhoWhoFromTheBoard) {
  // WhoWho is entry 5, so at least six entries must have been read. A count of 5 covers entries 0
  // to 4 and is the largest that must still refuse; 1 is the vector alone.
  for (const size_t read : {size_t{0}, size_t{1}, size_t{5}}) {
    test::Rig rig;
    rig.s.screen.SetWindow(2, 24);
    rig.s.board.PubProRead = read;
    // The key's name is set because the error text quotes it.
    rig.s.loop.commandKey = "^U";
    TavVersionCommand(rig.s);
    EXPECT_EQ(rig.port.sent, "") << read;
    EXPECT_EQ(rig.s.screen.RowText(2),
              Pad("Receive Error: PubPro List: WhoWho not read, ^U not sent"));
  }
}

TEST(ExtendedVersionCommand, PrintsTheReplyWithoutLineEnds) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.port.Answer("AVer.", "TAV-BIOS 2.0\r\nExt-A 1.1\r\n");
  rig.s.keyText = "\x10";
  const bool toBoard = ExtendedVersionCommand(rig.s);
  EXPECT_EQ(rig.port.sent, "AVer.");
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{0.5});
  // Both line ends are taken out before printing, so the two parts of the reply join on one row
  // without a blank between them.
  EXPECT_EQ(rig.s.screen.RowText(2), Pad("TAV-BIOS 2.0Ext-A 1.1"));
  EXPECT_EQ(rig.s.screen.Row(), 3);
  EXPECT_FALSE(toBoard);
}

TEST(ExtendedVersionCommand, NoReplyIsTheReceiveErrorAlone) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  ExtendedVersionCommand(rig.s);
  EXPECT_EQ(rig.s.screen.RowText(2), Pad("Receive Error: Ext-A Version"));
  // An empty reply ends the command after its error; no empty line is printed below it.
  EXPECT_EQ(rig.s.screen.RowText(3), Pad(""));
}

std::string Letters(size_t n) {
  std::string s;
  // The letters hold no blank, so the only places to break a line are the blanks a case puts in
  // itself.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(DefinedWordsLines, BreaksAfterBlanksAndEndsWithAFullStop) {
  // The blank at index 59 closes a first line of 60 characters, blank included. Of the 40 left,
  // the last two give way to the full stop: 38 and ".".
  std::string blankAt60 = Letters(100);
  blankAt60[59] = ' ';
  // Both blanks lie within the first 79 characters and the later one wins, so the first line has
  // 70 characters, not 10.
  std::string twoBlanks = Letters(120);
  twoBlanks[9] = ' ';
  twoBlanks[69] = ' ';
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ABC, DEF, ", {"ABC, DEF."}},
      {Letters(79), {Letters(77) + "."}},
      {blankAt60, {blankAt60.substr(0, 60), blankAt60.substr(60, 38) + "."}},
      {twoBlanks, {twoBlanks.substr(0, 70), twoBlanks.substr(70, 48) + "."}},
      // No blank among the first 79: broken hard after 79.
      {Letters(100), {Letters(79), Letters(100).substr(79, 19) + "."}},
      // Too short to give way to the full stop: shown as it is.
      {"", {""}},
      {"x", {"x"}},
      {Letters(78) + " y", {Letters(78) + " ", "y"}},
  };
  // The full stop replaces the last two characters, which in a list such as "ABC, DEF, " are the
  // comma and blank after the last name. In the last case the blank is the 79th character and may
  // still end the line; the "y" left over is too short for a full stop.
  for (const Case& c : cases) EXPECT_EQ(board::DefinedWordsLines(c.text), c.lines) << c.text;
}

TEST(WithoutLineEnds, RemovesEveryCrAndLf) {
  EXPECT_EQ(board::WithoutLineEnds("\r\nAB\rC\nD\n\r"), "ABCD");
}

TEST(DefinedWordsCommand, HeadingInCyanThenTheWrappedList) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  std::string words = Letters(100);
  // The break is due after 60 characters. The line end put in at 30 would move this blank two
  // places on if it were still there when the lines are made.
  words[59] = ' ';
  // Line ends inside the reply never break the printed lines.
  const std::string reply = words.substr(0, 30) + "\r\n" + words.substr(30) + "\r\n";
  rig.port.Answer("AList,N.", reply);
  rig.s.keyText = "\x17";
  const bool toBoard = DefinedWordsCommand(rig.s);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(rig.port.sent, "AList,N.");
  EXPECT_EQ(rig.clock.pauses, std::vector<double>{0.5});
  EXPECT_EQ(t.RowText(3), Pad("Defined Names for extended-A command:"));
  EXPECT_EQ(t.RowAttributes(3), "1-37:3/0 38-80:7/0");
  EXPECT_EQ(t.RowText(4), Pad(words.substr(0, 60)));
  EXPECT_EQ(t.RowText(5), Pad(words.substr(60, 38) + "."));
  EXPECT_EQ(t.RowAttributes(4), "1-80:7/0");
  EXPECT_EQ(t.Row(), 6);
  EXPECT_FALSE(toBoard);
}

TEST(DefinedWordsCommand, OnlyLineEndsInTheReplyPrintsAnEmptyLine) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // This reply is not empty, so it is no receive error. Only once its line ends are gone is
  // nothing left, and the wrapping then gives one empty line, which moves the cursor to row 5.
  rig.port.Answer("AList,N.", "\r\n");
  DefinedWordsCommand(rig.s);
  EXPECT_EQ(rig.s.screen.RowText(4), Pad(""));
  EXPECT_EQ(rig.s.screen.Row(), 5);
}

TEST(DefinedWordsCommand, NoReplyAfterTheHeading) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  DefinedWordsCommand(rig.s);
  EXPECT_EQ(rig.s.screen.RowText(3), Pad("Defined Names for extended-A command:"));
  // The heading is already on the screen when the missing reply is noticed, so the error stands
  // below it instead of replacing it.
  EXPECT_EQ(rig.s.screen.RowText(4), Pad("Receive Error: Defined Words"));
  EXPECT_EQ(rig.s.screen.RowAttributes(4), "1-28:12/0 29-80:7/0");
}

}  // namespace
}  // namespace tav
