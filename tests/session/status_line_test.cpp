// The status line and the help box as golden screens.
#include "session/status_line.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "session/help_box.h"

namespace tav {
namespace {

// Draws the status line and toggles the help box on a fake session, then compares the text and
// colours of whole rows. Both work from the session's flags: the help flag decides whether the
// scrolling window starts under the box or directly under the status line. The cursor goes to the
// top of that window, so several tests check the row and window top along with the picture.
const std::string kIdleRow =
    " │ TAV Terminal │9600,N,8,1│            │Rcv│Xmt│Log│Dsk│echo:Locl│Dist║^H=Hlp│ ";

TEST(StatusLine, IdleSessionShowsLabelsWithOffFlagsGrey) {
  test::Rig rig;
  DrawStatusLine(rig.s, "");
  EXPECT_EQ(rig.s.screen.RowText(1), kIdleRow);
  // Each run reads first-last column:foreground/background. Columns 42-44, 46-48, 50-52 and 54-56
  // are Rcv, Xmt, Log and Dsk, grey (7) while off; the separators between them stay black (0).
  EXPECT_EQ(rig.s.screen.RowAttributes(1),
            "1-41:0/3 42-44:7/3 45-45:0/3 46-48:7/3 49-49:0/3 50-52:7/3 53-53:0/3 54-56:7/3 "
            "57-80:0/3");
  EXPECT_EQ(rig.s.screen.Row(), 2);  // help hidden at the start values
  EXPECT_EQ(rig.s.screen.WindowTop(), kAreaTopWithoutHelp);
  EXPECT_EQ(rig.s.screen.Attribute(), 0x07);
}

TEST(StatusLine, ReceiveRunningLightsRcvAndDskAndDimsDist) {
  test::Rig rig;
  test::SetFlags(rig.s, {0, 1, 0, 1, 1, 0, 0});
  DrawStatusLine(rig.s, "MEM.BIN");
  const std::string row = rig.s.screen.RowText(1);
  // The name is right-aligned in its 12 columns: five blanks and the seven characters of MEM.BIN.
  EXPECT_NE(row.find("│     MEM.BIN│"), std::string::npos);
  EXPECT_EQ(rig.s.screen.RowAttributes(1),
            "1-45:0/3 46-48:7/3 49-49:0/3 50-52:7/3 53-67:0/3 68-71:7/3 72-80:0/3");
  EXPECT_EQ(rig.s.screen.Row(), 9);
  EXPECT_EQ(rig.s.screen.WindowTop(), kAreaTopWithHelp);
}

TEST(StatusLine, NameFieldShowsTheLastTwelveCharacters) {
  test::Rig rig;
  // The path has 18 characters. Its last twelve are the ten of MEMORY.BIN, the backslash and the A
  // before it.
  DrawStatusLine(rig.s, "C:\\DATA\\MEMORY.BIN");
  EXPECT_NE(rig.s.screen.RowText(1).find("│A\\MEMORY.BIN│"), std::string::npos);
}

TEST(StatusLine, LeavesOtherRowsAloneAndCountsOddHelpValuesAsHidden) {
  test::Rig rig;
  // Text is put on rows 25 and 2 beforehand, so a draw that cleared or scrolled the screen would
  // show up.
  rig.s.screen.Locate(25, 1);
  rig.s.screen.Print("row 25");
  rig.s.screen.Locate(2, 1);
  rig.s.screen.Print("row 2");
  rig.s.flag(kHelpHidden) = -1;
  DrawStatusLine(rig.s, "");
  EXPECT_EQ(rig.s.screen.RowText(2).substr(0, 5), "row 2");
  EXPECT_EQ(rig.s.screen.RowText(25).substr(0, 6), "row 25");
  EXPECT_EQ(rig.s.screen.WindowTop(), kAreaTopWithoutHelp);
}

TEST(HelpBox, ShownOnRowsTwoToEightInBlackOnGrey) {
  test::Rig rig;
  std::string key = "\x08";
  ToggleHelpBox(rig.s, key);
  // The toggle uses up the key that called for it, so the caller does not handle the same key
  // again.
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(rig.s.flag(kHelpHidden), 0);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(2),
            " ╔════╤════════════════════╗ ╔════╤═════════════════════╗ ╔════╤══════════════╗ ");
  EXPECT_EQ(t.RowText(4),
            " ║ ^R │ Receive   to  Disk ║ ║ ^D │ Displ 2 x 256 bytes ║ ║ ^P │ Extended Ver ║ ");
  EXPECT_EQ(t.RowText(7),
            " ║ ^C │ Close Log-File     ║ ║ ^Q │ QUIT (or ESC)       ║ ║ ^S │ SysVariables ║ ");
  EXPECT_EQ(t.RowText(8),
            " ╚════╧════════════════════╝ ╚════╧═════════════════════╝ ╚════╧══════════════╝ ");
  for (int r = 2; r <= 8; ++r) EXPECT_EQ(t.RowAttributes(r), "1-80:0/7");
  EXPECT_EQ(t.RowAttributes(9), "1-80:7/0");
  EXPECT_EQ(t.WindowTop(), kAreaTopWithHelp);
  EXPECT_EQ(t.Row(), kAreaTopWithHelp);
  EXPECT_EQ(t.Attribute(), 0x07);
}

TEST(HelpBox, TogglingTwiceClearsTheAreaAndKeepsTheBox) {
  test::Rig rig;
  std::string key;
  // Starts from the shown state without drawing the box, so the first toggle hides and the second
  // shows.
  rig.s.flag(kHelpHidden) = 0;
  ToggleHelpBox(rig.s, key);  // hide: rows 2-24 cleared
  EXPECT_EQ(rig.s.screen.WindowTop(), kAreaTopWithoutHelp);
  rig.s.screen.Print("text in the area");
  ToggleHelpBox(rig.s, key);  // show again
  EXPECT_EQ(rig.s.flag(kHelpHidden), 0);
  for (int r = 9; r <= 24; ++r) EXPECT_EQ(rig.s.screen.RowText(r), std::string(80, ' '));
}

TEST(HelpBox, MinusOneBecomesTwoAndStaysHidden) {
  test::Rig rig;
  std::string key;
  // The results fit new = 1 - old: 0 and 1 swap, while -1 becomes 1 - (-1) = 2, which is not 0 and
  // so still counts as hidden.
  rig.s.flag(kHelpHidden) = -1;
  rig.s.screen.Locate(5, 1);
  rig.s.screen.Print("x");
  ToggleHelpBox(rig.s, key);
  EXPECT_EQ(rig.s.flag(kHelpHidden), 2);
  // The area is cleared even though the box was hidden before and after.
  EXPECT_EQ(rig.s.screen.RowText(5), std::string(80, ' '));
  EXPECT_EQ(rig.s.screen.WindowTop(), kAreaTopWithoutHelp);
}

}  // namespace
}  // namespace tav
