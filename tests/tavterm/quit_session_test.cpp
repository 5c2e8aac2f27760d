// The termination screen and the information screen reached from it with F1.
#include "tavterm/quit_session.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "session/veltool.h"

namespace tav {
namespace {

using test::Pad;

// Runs QuitSession to its end and checks the two screens it can show on the way. Both are gone
// when it finishes, so the fixture copies the screen during the pause and again when a key is
// waited for, and the tests read those copies. Keys pressed before Quit decide the path: F1 as the
// first key leads to the information screen, while no key or another one goes straight to the
// cleared screen.
const std::string kBlankRow(80, ' ');
struct Quitting {
  Quitting() {
    // The session starts with the window on rows 9 to 24 and text in it, so the tests also show
    // that quitting draws above the window and clears the old text.
    rig.s.screen.SetWindow(9, 24);
    rig.s.screen.Print("terminal text");
    // The callbacks hold this, so a Quitting must stay where it was built and not be copied or
    // moved.
    rig.clock.onPause = [this](double) { atPause = rig.s.screen; };
    rig.keyboard.onIdle = [this] {
      // The fake calls this when the keyboard has run empty. The first call takes the copy and
      // presses q to end the wait; the guard keeps later calls from replacing the copy.
      if (waitedForKey) return;
      waitedForKey = true;
      atKeyWait = rig.s.screen;
      rig.keyboard.Press("q");
    };
  }
  // QuitSession ends by throwing. The macro catches that, so the checks after Quit still run.
  void Quit() { EXPECT_THROW(QuitSession(rig.s), QuitRequested); }

  test::Rig rig;
  TextScreen atPause, atKeyWait;
  bool waitedForKey = false;
};

TEST(QuitSession, TerminationScreenThenTwoSecondsThenAClearedScreen) {
  Quitting q;
  q.Quit();
  const TextScreen& t = q.atPause;
  EXPECT_EQ(q.rig.clock.pauses, std::vector<double>{2});
  EXPECT_EQ(t.RowText(2), " │" + CentreText(ProgramTitle(), 76) + "║ ");
  EXPECT_EQ(t.RowAttributes(1), "1-80:7/1");
  EXPECT_EQ(t.RowAttributes(2), "1-2:7/1 3-78:15/1 79-80:7/1");
  EXPECT_EQ(t.RowText(4), kBlankRow);
  EXPECT_EQ(t.RowText(5), kBlankRow);
  // The message has 54 characters, which leaves 13 blanks on each side of the 80 columns.
  EXPECT_EQ(t.RowText(6), std::string(13, ' ') +
                              "Program termination on user request - TAV disconnected" +
                              std::string(13, ' '));
  EXPECT_EQ(t.RowAttributes(6), "1-80:15/2");
  EXPECT_EQ(t.RowText(7), kBlankRow);
  EXPECT_EQ(t.RowText(8), Pad("Info = F1 (2 sec)"));
  EXPECT_EQ(t.RowAttributes(8), "1-80:7/0");
  EXPECT_EQ(t.Row(), 9);
  for (int r = 9; r <= 24; ++r) EXPECT_EQ(t.RowText(r), kBlankRow);

  EXPECT_FALSE(q.waitedForKey);  // no key pressed: nothing waited for
  // With no key waiting the keyboard is not read at all, so quitting cannot hang there.
  EXPECT_EQ(q.rig.keyboard.reads, 0);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(q.rig.s.screen.RowText(r), kBlankRow) << "row " << r;
  EXPECT_EQ(q.rig.s.screen.Row(), 1);
  EXPECT_EQ(q.rig.s.screen.Col(), 1);
  EXPECT_TRUE(q.rig.port.sent.empty());
}

TEST(QuitSession, FirstKeyF1ShowsTheInformationUntilAKey) {
  Quitting q;
  q.rig.keyboard.Press(test::F1());
  q.Quit();
  ASSERT_TRUE(q.waitedForKey);
  const TextScreen& t = q.atKeyWait;
  EXPECT_EQ(t.RowText(6).substr(13, 7), "Program");  // below the termination message
  EXPECT_EQ(t.RowText(9), kBlankRow);
  EXPECT_EQ(t.RowText(10), Pad("TAVTERM  Version 210        For TAV-BIOS Version 2 "));
  // The bright part is 51 columns wide: the text with its trailing blank. The rest of the row
  // keeps the normal colour.
  EXPECT_EQ(t.RowAttributes(10), "1-51:15/0 52-80:7/0");
  EXPECT_EQ(t.RowText(11), Pad("ERROR3   Version 231 "));
  EXPECT_EQ(t.RowAttributes(11), "1-80:7/0");
  EXPECT_EQ(t.RowText(12), Pad("VELTOOL Version 214 "));
  EXPECT_EQ(t.RowText(13), kBlankRow);
  EXPECT_EQ(t.RowText(14), Pad(kMakerContact));
  EXPECT_EQ(t.Row(), 15);
  // One read takes the F1 and one takes the q that ends the wait.
  EXPECT_EQ(q.rig.keyboard.reads, 2);
  EXPECT_EQ(q.rig.s.screen.RowText(10), kBlankRow);  // cleared at the end
}

TEST(QuitSession, AnyOtherFirstKeySkipsTheInformationEvenWithF1Next) {
  Quitting q;
  q.rig.keyboard.Press("x");
  q.rig.keyboard.Press(test::F1());
  q.Quit();
  EXPECT_FALSE(q.waitedForKey);
  EXPECT_EQ(q.rig.keyboard.reads, 1);
  // The F1 behind the x is still queued: one key is read after the pause, and it alone decides.
  EXPECT_EQ(q.rig.keyboard.keys.size(), 1u);
}

TEST(QuitSession, TwoF1sShowTheInformationAndEndAtOnce) {
  Quitting q;
  q.rig.keyboard.Press(test::F1());
  q.rig.keyboard.Press(test::F1());
  q.Quit();
  // The fixture's q was never needed, because the second F1 was already waiting when the
  // information screen asked for a key.
  EXPECT_FALSE(q.waitedForKey);  // the second F1 ended the wait
  EXPECT_EQ(q.rig.keyboard.reads, 2);
  EXPECT_TRUE(q.rig.keyboard.keys.empty());
}

}  // namespace
}  // namespace tav
