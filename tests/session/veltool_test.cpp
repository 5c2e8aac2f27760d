// Title box, centring, upper-casing, key wait, line input and print zones.
#include "session/veltool.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "ports/keyboard.h"
#include "session/text_input.h"

namespace tav {
namespace {

// Exercises the screen and keyboard helpers that the dialogs build on. Centring is a table of
// widths and expected margins, and the title box tests use CentreText themselves to build the row
// they expect. The input tests queue keys on the fake keyboard before the call, since the call
// reads until a key ends it. Afterwards they look at the returned text, the echo on the screen and
// the cursor.
struct CentreCase {
  int length, width, left, right;
};

class CentreTextCases : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreTextCases, LeftMarginRoundsHalfToEven) {
  const auto c = GetParam();
  const std::string text(c.length, 'T');
  EXPECT_EQ(CentreText(text, c.width), std::string(c.left, ' ') + text + std::string(c.right, ' '));
}

// The left margin is half the free columns, with halves going to the even number, and the right
// margin takes the rest. Length 21 in 76 leaves 55: 27.5 becomes 28 left and 27 right. Length 19
// leaves 57: 28.5 becomes 28 left and 29 right.
INSTANTIATE_TEST_SUITE_P(Cases, CentreTextCases,
                         ::testing::Values(CentreCase{54, 80, 13, 13}, CentreCase{21, 76, 28, 27},
                                           CentreCase{20, 76, 28, 28}, CentreCase{19, 76, 28, 29},
                                           CentreCase{79, 80, 0, 1}, CentreCase{77, 80, 2, 1},
                                           CentreCase{75, 80, 2, 3}, CentreCase{80, 80, 0, 0},
                                           CentreCase{0, 80, 40, 40}));

TEST(CentreText, CutsALongTextToTheWidth) {
  const std::string text = std::string(80, 'a') + std::string(10, 'b');
  EXPECT_EQ(CentreText(text, 80), std::string(80, 'a'));
}

TEST(UpperCase, LettersAndCodePage437Umlauts) {
  EXPECT_EQ(UpperCase("mem.bin"), "MEM.BIN");
  // The bytes are ä ö ü é ñ å ç and ß in code page 437. The first seven have capitals there; ß has
  // none and stays as it is.
  EXPECT_EQ(UpperCase("\x84\x94\x81\x82\xA4\x86\x87\xE1"), "\x8E\x99\x9A\x90\xA5\x8F\x80\xE1");
  // The length is given because a string built from the bare literal would end at the NUL byte.
  EXPECT_EQ(UpperCase(std::string("\0;", 2)), std::string("\0;", 2));
}

TEST(DrawTitleBox, FullScreenDrawsRowsOneToThree) {
  test::Rig rig;
  TextScreen& t = rig.s.screen;
  t.Print("old");
  EXPECT_EQ(DrawTitleBox(t, "TITLE", 7, 1), "");
  EXPECT_EQ(
      t.RowText(1), " ┌" + [] {
        // The line character takes several bytes in UTF-8, so the fill constructor of std::string,
        // which repeats a single char, cannot make this row.
        std::string s;
        for (int i = 0; i < 76; ++i) s += "─";
        return s;
      }() + "╖ ");
  EXPECT_EQ(t.RowText(2), " │" + CentreText("TITLE", 76) + "║ ");
  // At gives the cell's character code, not UTF-8: in code page 437, 212 is ╘, 205 is ═ and 188 is
  // ╝.
  EXPECT_EQ(t.At(3, 2).ch, 212);
  EXPECT_EQ(t.At(3, 3).ch, 205);
  EXPECT_EQ(t.At(3, 79).ch, 188);
  EXPECT_EQ(t.RowAttributes(1), "1-80:7/1");
  EXPECT_EQ(t.RowAttributes(2), "1-2:7/1 3-78:15/1 79-80:7/1");
  EXPECT_EQ(t.RowAttributes(4), "1-80:7/0");
  // The box covers rows 1 to 3 and row 4 stays blank. In the window test below the box starts on
  // row 2, and the cursor ends on row 5 as well, directly under it.
  EXPECT_EQ(t.Row(), 5);
  EXPECT_EQ(t.Col(), 1);
  EXPECT_EQ(t.Attribute(), 0x07);
}

TEST(DrawTitleBox, InsideAWindowFromRowTwo) {
  TextScreen t;
  t.Print("status");
  t.SetWindow(2, 24);
  DrawTitleBox(t, "4096 - Table Display", 7, 4);
  EXPECT_EQ(t.RowText(1).substr(0, 6), "status");
  EXPECT_EQ(t.At(2, 2).ch, 218);
  EXPECT_EQ(t.RowText(3),
            " │" + std::string(28, ' ') + "4096 - Table Display" + std::string(28, ' ') + "║ ");
  EXPECT_EQ(t.Row(), 5);
}

TEST(WaitKey, TheWheelAndShiftPagesAreNoKey) {
  test::Rig rig;
  rig.keyboard.Press(std::string(kWheelUpKey));
  rig.keyboard.Press(std::string(kPageBackKey));
  rig.keyboard.Press("q");
  EXPECT_EQ(WaitKey(rig.s), "Q");
}

TEST(WaitKey, ReturnsTheKeyUpperCased) {
  test::Rig rig;
  rig.keyboard.Press("a");
  rig.keyboard.Press(test::F1());
  EXPECT_EQ(WaitKey(rig.s), "A");
  // F1 comes back unchanged, so callers can compare the result with the key's own string after
  // upper-casing.
  EXPECT_EQ(WaitKey(rig.s), test::F1());
}

TEST(LineInput, EchoesInCurrentColourAndEndsOnEnter) {
  test::Rig rig;
  TextScreen& t = rig.s.screen;
  t.SetColour(3, 0);
  // The backspace takes back the x before Enter ends the line.
  rig.keyboard.Type("mem.binx\x08\r");
  EXPECT_EQ(LineInput(rig.s, "Name: "), "mem.bin");
  EXPECT_EQ(t.RowText(1).substr(0, 14), "Name: mem.bin ");
  // The prompt and name take 6 + 7 = 13 columns. The 14th is the cell of the erased x, now a blank
  // in the input's colour.
  EXPECT_EQ(t.RowAttributes(1), "1-14:3/0 15-80:7/0");
  EXPECT_EQ(t.Row(), 2);
  EXPECT_EQ(t.Col(), 1);
}

// A paste goes into the prompt up to its first line end, its control bytes left out, and does
// not end it; Ctrl-Backspace steps back like Backspace.
TEST(DialogInput, PasteIsTypedUpToItsLineEnd) {
  test::Rig rig;
  rig.keyboard.Press(std::string(kPasteKey) +
                     "m\x1b"
                     "em.bin\rsecond\r");
  rig.keyboard.Type("x\x7f\r");
  EXPECT_EQ(DialogInput(rig.s, "Name: "), "mem.bin");
  EXPECT_EQ(rig.s.screen.RowText(1).substr(0, 14), "Name: mem.bin ");
}

// ESC ends a dialog's prompt with what was typed left on the screen; the port question and the
// fatal screen's line take no notice of it.
TEST(DialogInput, EscapeCancelsAndLineInputIgnoresIt) {
  test::Rig rig;
  TextScreen& t = rig.s.screen;
  rig.keyboard.Type("12\x1b");
  // A cancelled prompt gives no value at all, so it can be told from a line left empty.
  EXPECT_EQ(DialogInput(rig.s, "Start: "), std::nullopt);
  EXPECT_EQ(t.RowText(1).substr(0, 10), "Start: 12 ");
  EXPECT_EQ(t.Row(), 2);
  EXPECT_EQ(t.Col(), 1);
  rig.keyboard.Type("4096\r");
  EXPECT_EQ(DialogInput(rig.s, "Start: "), "4096");
  // The literal is split because a hex escape takes in every hex digit after it: "\x1b2" would be
  // read as one escape, not ESC and then 2.
  rig.keyboard.Type(
      "1\x1b"
      "2\r");
  EXPECT_EQ(LineInput(rig.s, "? "), "12");
}

// A line typed at the window's bottom row scrolls it; Backspace then erases the last character
// shown, wherever the scroll moved it, and the screen shows the line that is returned.
TEST(LineInput, BackspaceAfterAScrollErasesTheLastCharacterShown) {
  test::Rig rig;
  TextScreen& t = rig.s.screen;
  t.SetWindow(9, 24);
  t.Locate(24, 1);
  std::string typed;
  for (int i = 0; i < 160; ++i) typed += static_cast<char>('a' + i % 26);
  rig.keyboard.Type(typed + std::string(100, '\x08') + "\r");
  EXPECT_EQ(LineInput(rig.s, "Name: "), typed.substr(0, 60));
  EXPECT_EQ(t.RowText(22), test::Pad("Name: " + typed.substr(0, 60)));
  EXPECT_EQ(t.RowText(23), test::Pad(""));
  EXPECT_EQ(t.RowText(24), test::Pad(""));
  EXPECT_EQ(t.Row(), 23);
}

// The line after a cancelled prompt, in colour 3; keyText emptied; ESC keys waiting are dropped
// up to the first other key, which stays for the loop with every key after it.
TEST(ShowCancelled, DropsTheWaitingEscapesAndKeepsTheNextKey) {
  test::Rig rig;
  TextScreen& t = rig.s.screen;
  rig.s.keyText = "\x12";
  rig.keyboard.Type("\x1b\x1bz\x1b");
  ShowCancelled(rig.s);
  EXPECT_EQ(t.RowText(1).substr(0, 10), "Cancelled ");
  EXPECT_EQ(t.RowAttributes(1), "1-9:3/0 10-80:7/0");
  EXPECT_EQ(t.Row(), 2);
  EXPECT_EQ(rig.s.keyText, "");
  EXPECT_EQ(rig.s.io.keyboard.ReadKey(), "z");
  EXPECT_EQ(rig.s.io.keyboard.ReadKey(), "\x1b");
  EXPECT_FALSE(rig.s.io.keyboard.KeyWaiting());
}

TEST(NextZone, MovesToTheNextFourteenColumnZone) {
  TextScreen t;
  NextZone(t);
  EXPECT_EQ(t.Col(), 15);  // a cursor at a zone start moves on
  t.Print("abc");
  NextZone(t);
  EXPECT_EQ(t.Col(), 29);
  // Zones start at columns 1, 15, 29, 43 and 57. Another from 71 would have 10 of its 14 columns
  // on the row, so the cursor goes to the next row.
  t.Locate(1, 57);
  NextZone(t);
  EXPECT_EQ(t.Row(), 2);
  EXPECT_EQ(t.Col(), 1);
  EXPECT_EQ(t.RowText(1).substr(0, 28), std::string(14, ' ') + "abc" + std::string(11, ' '));
}

}  // namespace
}  // namespace tav
