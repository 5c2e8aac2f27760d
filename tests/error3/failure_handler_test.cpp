// The failure handler: the acknowledgement bars as golden screens, what the acknowledging key
// does (nothing), lastFileError, the nested failure and the faults that end the program at once.
#include "error3/failure_handler.h"

#include <gtest/gtest.h>

#include <optional>

#include "error3/golden.h"
#include "fakes/fakes.h"
#include "ports/keyboard.h"

namespace tav {
namespace {

// The text is 51 characters, which leaves 29 blanks; half is 14.5, and the even 14 goes on the
// left.
const std::string kAckLine = std::string(14, ' ') +
                             "Task aborted! Press a key to acknowledge message..." +
                             std::string(15, ' ');

// The handler works on the rig's session and is entered as that session's failure sink, so Fail on
// the session comes back to it. The idle hook holds `this`, so a rig must not be copied or moved.
struct HandlerRig {
  HandlerRig() : handler(rig.s) {
    rig.s.failures = &handler;
    rig.s.screen.SetWindow(9, 24);  // the terminal area below the help box
    // The screen as the user sees it while the handler waits for the key.
    rig.keyboard.onIdle = [this] {
      // A copy, because the window is cleared after the key and the bars would be gone by the time
      // the test looks.
      atWait = rig.s.screen;
      // The exchange leaves ackKey empty, so one filling presses one key. A test that fails a
      // second time must fill it again.
      if (!ackKey.empty()) rig.keyboard.Press(std::exchange(ackKey, ""));
    };
  }
  test::Rig rig;
  FailureHandler handler;
  std::optional<TextScreen> atWait;
  std::string ackKey = "x";
};

// The cursor is on row 10 after "hello", so the bars take rows 11 and 12. After the key the window
// is empty, and "next" lands on its first row, 9, in 7 on 0 and not in the 3 on 0 set before the
// failure.
TEST(Acknowledgement, BarsBelowTheCursorThenAClearWindow) {
  HandlerRig h;
  TextScreen& screen = h.rig.s.screen;
  screen.Locate(10, 1);
  screen.Print("hello");
  screen.SetColour(3, 0);

  h.rig.s.Fail(53);
  screen.Print("next");  // the step after the failed one runs

  ASSERT_TRUE(h.atWait.has_value());
  // In the colour strings "1-80:14/4" means columns 1 to 80 in foreground 14 on background 4.
  // "File not found" is 14 characters, so 33 of the 66 spare blanks stand before it.
  test::ExpectScreen(*h.atWait,
                     {{10, "hello", "1-80:7/0"},
                      {11, std::string(33, ' ') + "File not found", "1-80:14/4"},
                      {12, kAckLine, "1-80:15/4"}},
                     9, 24);
  EXPECT_EQ(h.atWait->Row(), 11);
  EXPECT_EQ(h.atWait->Col(), 1);

  test::ExpectScreen(screen, {{9, "next", "1-80:7/0"}}, 9, 24);
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_EQ(h.rig.s.lastFileError, 53);
}

// Row 8 lies above the window, so it must neither scroll with the bars nor be cleared with them.
TEST(Acknowledgement, OnTheLastRowTheWindowScrollsAndBothBarsShowWhole) {
  HandlerRig h;
  TextScreen& screen = h.rig.s.screen;
  screen.Locate(8, 1);
  screen.Print("help box row");
  screen.Locate(24, 1);
  screen.Print("last");

  h.rig.s.Fail(61);

  ASSERT_TRUE(h.atWait.has_value());
  // "last" moves from row 24 to 19, a scroll of five rows, and the bars take 23 and 24. "Disk
  // full" leaves 71 blanks; half is 35.5, and the even 36 goes on the left.
  test::ExpectScreen(*h.atWait,
                     {{8, "help box row", "1-80:7/0"},
                      {19, "last", "1-80:7/0"},
                      {23, std::string(36, ' ') + "Disk full", "1-80:14/4"},
                      {24, kAckLine, "1-80:15/4"}},
                     8, 25);
  test::ExpectScreen(screen, {{8, "help box row", "1-80:7/0"}}, 8, 25);
  EXPECT_EQ(screen.Row(), 9);
}

// A note goes on the line under the bars, also when they are pushed up from the last row; one
// longer than the row is cut so that its end shows it was.
TEST(Acknowledgement, ANoteStandsUnderTheBars) {
  const std::string longNote = "Names differing only in case: " + std::string(60, 'x');
  struct Case {
    int cursorRow;
    std::string note;
    int barRow;
    std::string shown;
  };
  // From row 24 the bars start at 22, one higher than without a note, because the note needs row
  // 24. The long note has 30 + 60 = 90 characters, so 77 of them and three dots fill the row.
  const Case cases[] = {
      {10, "Names differing only in case: a.bin A.BIN", 11,
       "Names differing only in case: a.bin A.BIN"},
      {24, "Names differing only in case: a.bin A.BIN", 22,
       "Names differing only in case: a.bin A.BIN"},
      {10, longNote, 11, longNote.substr(0, 77) + "..."},
  };
  for (const Case& c : cases) {
    HandlerRig h;
    h.rig.s.screen.Locate(c.cursorRow, 1);
    h.handler.HandleFailureWithNote(53, c.note);
    ASSERT_TRUE(h.atWait.has_value());
    // Only the note's own characters are in 14 on 0. The short note has 41, giving "1-41:14/0
    // 42-80:7/0"; the cut one fills all 80 columns and has no second run.
    const std::string colours =
        "1-" + std::to_string(c.shown.size()) + ":14/0" +
        (c.shown.size() < 80 ? " " + std::to_string(c.shown.size() + 1) + "-80:7/0" : "");
    test::ExpectScreen(*h.atWait,
                       {{c.barRow, std::string(33, ' ') + "File not found", "1-80:14/4"},
                        {c.barRow + 1, kAckLine, "1-80:15/4"},
                        {c.barRow + 2, c.shown, colours}},
                       9, 24);
    EXPECT_EQ(h.rig.s.lastFileError, 53);
    test::ExpectScreen(h.rig.s.screen, {}, 9, 24);
  }
}

TEST(Acknowledgement, TheKeyIsTakenAndHasNoFurtherEffect) {
  HandlerRig h;
  // The rig's own key is switched off, so the keys queued below are the only ones the handler can
  // take.
  h.ackKey.clear();
  h.rig.keyboard.Press("\x12");  // Ctrl-R, the receive command key
  h.rig.keyboard.Press("z");
  h.rig.s.keyText = "\x06";

  h.rig.s.Fail(64);

  // One read takes the Ctrl-R, and "z" stays for the program. The empty port shows that the key
  // did not start a receive command.
  EXPECT_EQ(h.rig.keyboard.reads, 1);
  ASSERT_EQ(h.rig.keyboard.keys.size(), 1u);
  EXPECT_EQ(h.rig.keyboard.keys.front(), "z");
  EXPECT_EQ(h.rig.s.keyText, "\x06");  // the key text of the interrupted command is untouched
  EXPECT_TRUE(h.rig.port.sent.empty());
}

TEST(Acknowledgement, AScrolledBackViewGivesWayAndTheWheelAcknowledgesNothing) {
  HandlerRig h;
  const TextScreen view;
  // The view is put up before the failure, as if the user were scrolled back when it happened.
  h.rig.display.ShowView(&view, "history: 3 lines up; any key returns");
  h.ackKey.clear();
  h.rig.keyboard.Press(std::string(kWheelUpKey));
  h.rig.keyboard.Press("z");
  h.rig.keyboard.Press("y");

  h.rig.s.Fail(57);

  EXPECT_EQ(h.rig.display.view, nullptr);  // the bars are on the screen the user sees
  EXPECT_EQ(h.rig.keyboard.reads, 2);      // the wheel, then the key
  ASSERT_EQ(h.rig.keyboard.keys.size(), 1u);
  EXPECT_EQ(h.rig.keyboard.keys.front(), "y");
}

// One rig serves all the codes on purpose: a handler that stayed busy after one failure would end
// the program at the next.
TEST(Acknowledgement, EveryHandledCodeShowsItsMessageAndReturns) {
  const std::pair<int, std::string> handled[] = {
      {52, "File not open"},
      {53, "File not found"},
      {55, "File already open"},
      {57, "Device I/O error - data probably lost"},
      {61, "Disk full"},
      {64, "Illegal filename"},
      {69, "COM-buffer overflow - Host machine too slow for TAV"},
      {70, "Disk access denied - probably write protected"},
      {71, "Disk not ready - probably no disk inside drive"},
      {72, "Disk media error - better throw that disk away"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  HandlerRig h;
  for (const auto& [code, message] : handled) {
    // The previous round used the key up; without a new one the wait would have nothing to end it.
    h.ackKey = "x";
    // With the cursor on row 9 the message bar is on row 10, where it is read below.
    h.rig.s.screen.Locate(9, 1);
    h.rig.s.Fail(code);  // returns: a later failure is handled again
    ASSERT_TRUE(h.atWait.has_value());
    std::string bar = h.atWait->RowText(10);
    const auto first = bar.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos) << code;
    bar = bar.substr(first, bar.find_last_not_of(' ') - first + 1);
    EXPECT_EQ(bar, message) << code;
    EXPECT_EQ(h.rig.s.lastFileError, code);
  }
  // A pause belongs to the fatal path, so none may be recorded here.
  EXPECT_TRUE(h.rig.clock.pauses.empty());
}

TEST(Acknowledgement, LastFileErrorKeepsTheCodeUntilADialogClearsIt) {
  HandlerRig h;
  h.rig.s.Fail(53);
  h.rig.s.screen.Print("listing goes on");
  EXPECT_EQ(h.rig.s.lastFileError, 53);
}

// The codes are close neighbours of handled ones (54, 67, 68), one just below the machinery faults
// (240), and one the catalogue does not list (300). Each gets a new rig, since Fail leaves by
// exception.
TEST(Acknowledgement, AnyOtherCodeTakesTheFatalPath) {
  for (int code : {0, 5, 54, 67, 68, 240, 256, 300}) {
    HandlerRig h;
    // A key for the fatal path, queued beforehand.
    h.rig.keyboard.Type("\r");
    try {
      h.rig.s.Fail(code);
      ADD_FAILURE() << code << " returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, kFatalStatus) << code;
    }
    // The code is recorded on this path too, although Fail never returns.
    EXPECT_EQ(h.rig.s.lastFileError, code);
    EXPECT_EQ(h.rig.clock.pauses, std::vector<double>{1.0}) << code;
  }
}

TEST(NestedFailure, AFailureWhileTheKeyIsAwaitedEndsWithTheOneLineReport) {
  HandlerRig h;
  // Replaces the rig's hook, so no key is pressed and the second failure is raised from inside the
  // first one's wait. 57 alone would only show its bars; here it ends the program, and the report
  // names the newer failure first.
  h.rig.keyboard.onIdle = [&h] { h.rig.s.Fail(57); };
  try {
    h.rig.s.Fail(53);
    FAIL() << "returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kReportStatus);
    EXPECT_EQ(end.report, "tavterm: failure 57 while handling failure 53");
  }
  EXPECT_EQ(h.rig.clock.pauses.size(), 0u);  // not the fatal screen's path
}

TEST(NestedFailure, HandlerIsFreeAgainAfterTheAcknowledgement) {
  HandlerRig h;
  h.rig.s.Fail(53);
  // The first failure emptied ackKey, so the second needs a key of its own.
  h.ackKey = "y";
  EXPECT_NO_THROW(h.rig.s.Fail(72));
  EXPECT_EQ(h.rig.s.lastFileError, 72);
}

// 255 is not in the catalogue and is reported with the words "unknown error", yet it ends the
// program as the listed faults do.
TEST(MachineryFault, EndsAtOnceWithTheOneLineReport) {
  const std::pair<int, std::string> faults[] = {
      {241, "tavterm: failure 241 (far heap corrupt)"},
      {242, "tavterm: failure 242 (string/array memory corrupt)"},
      {245, "tavterm: failure 245 (stack frame corrupt)"},
      {255, "tavterm: failure 255 (unknown error)"},
  };
  for (const auto& [code, report] : faults) {
    HandlerRig h;
    h.rig.s.screen.Print("board text");
    // Kept to show that the screen is left exactly as it was: no bars, no clearing, and below also
    // no key read and no pause.
    const std::string before = h.rig.s.screen.Dump();
    try {
      h.rig.s.Fail(code);
      ADD_FAILURE() << code << " returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, kReportStatus);
      EXPECT_EQ(end.report, report);
    }
    EXPECT_EQ(h.rig.s.screen.Dump(), before) << code;
    EXPECT_EQ(h.rig.keyboard.reads, 0);
    EXPECT_TRUE(h.rig.clock.pauses.empty());
    EXPECT_EQ(h.rig.s.lastFileError, code);
  }
}

}  // namespace
}  // namespace tav
