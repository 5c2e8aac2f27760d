// The history view of the terminal area: what it shows, how its keys move it, and the session
// going on under it.
#include "tavterm/history_view.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "ports/keyboard.h"
#include "session/help_box.h"
#include "session/status_line.h"
#include "tavterm/quit_session.h"
#include "tavterm/terminal_loop.h"

namespace tav {
namespace {

using test::Pad;

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A started session whose board has sent `lines` lines "line 1" to "line N" (the cursor then
// stands on the empty row under the last).
struct Started {
  explicit Started(int lines) {
    rig.port.Open(1);
    DrawStatusLine(rig.s, "");
    std::string none;
    ToggleHelpBox(rig.s, none);
    for (int i = 1; i <= lines; ++i) rig.port.incoming += "line " + std::to_string(i) + "\r\n";
  }
  void Run() {
    try {
      TerminalLoop(rig.s, rig.port);
    } catch (const test::ScriptEnd&) {
    }
  }
  // The area rows 9 to 24 as trimmed text.
  static std::vector<std::string> Area(const TextScreen& t) {
    std::vector<std::string> rows;
    for (int r = 9; r <= 24; ++r) rows.push_back(Trim(t.RowText(r)));
    return rows;
  }
  static std::vector<std::string> Lines(int from, int to) {
    std::vector<std::string> rows;
    for (int i = from; i <= to; ++i) rows.push_back(i > 0 ? "line " + std::to_string(i) : "");
    return rows;
  }
  test::Rig rig;
};

TEST(HistoryView, ComposesHistoryAboveTheLiveRows) {
  Started t(200);
  t.Run();
  // 200 lines and the cursor's empty row: the area shows lines 186-200 and the empty row.
  const Session& s = t.rig.s;
  ASSERT_EQ(Trim(s.screen.RowText(23)), "line 200");
  ASSERT_EQ(s.history.Size(), 185u);
  TextScreen view;
  EXPECT_EQ(ComposeHistoryView(s, 9, view), 9u);
  std::vector<std::string> want = Started::Lines(177, 192);
  EXPECT_EQ(Started::Area(view), want);
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(view.RowText(r), s.screen.RowText(r)) << "row " << r;
  EXPECT_EQ(view.RowAttributes(9), "1-80:7/0");
  // Not past the oldest line.
  EXPECT_EQ(ComposeHistoryView(s, 1000, view), 185u);
  EXPECT_EQ(Started::Area(view), Started::Lines(1, 16));
  EXPECT_EQ(HistoryNote(120), "history: 120 lines up; any key returns");
}

TEST(HistoryView, WheelAndPagesMoveTheViewAndNothingGoesToTheBoard) {
  Started t(200);
  auto& kb = t.rig.keyboard;
  const std::string up(kWheelUpKey), down(kWheelDownKey);
  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> notes;
  int step = -1;
  kb.onIdle = [&] {
    if (step < 0) {  // the board's lines are in
      ++step;
      for (int i = 0; i < 3; ++i) kb.Press(up);
      return;
    }
    if (step == 3) return;  // the script is over
    ASSERT_NE(t.rig.display.view, nullptr);
    seen.push_back(Started::Area(*t.rig.display.view));
    notes.push_back(t.rig.display.viewNotes.back());
    switch (step++) {
      case 0:
        kb.Press(std::string(kPageBackKey));
        break;
      case 1:
        kb.Press(std::string(kPageForwardKey));
        kb.Press(down);
        break;
      case 2:
        kb.Press(down);
        kb.Press(down);  // back at the live area: the view ends by itself
        kb.Press("a");
        break;
    }
  };
  t.Run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(notes[0], "history: 9 lines up; any key returns");
  EXPECT_EQ(seen[0], Started::Lines(177, 192));
  EXPECT_EQ(notes[1], "history: 24 lines up; any key returns");  // a page is 15 lines
  EXPECT_EQ(seen[1], Started::Lines(162, 177));
  EXPECT_EQ(notes[2], "history: 6 lines up; any key returns");
  EXPECT_EQ(t.rig.display.view, nullptr);
  EXPECT_EQ(t.rig.port.sent, "a");  // the scroll keys never reach the board
}

TEST(HistoryView, OutputGoesOnUnderTheViewAndAKeyReturnsAndIsHandled) {
  Started t(200);
  auto& kb = t.rig.keyboard;
  int step = -1;
  std::vector<std::string> before;
  kb.onIdle = [&] {
    if (step++ < 0) {
      kb.Press(std::string(kWheelUpKey));
      return;
    }
    if (step == 3) return;
    ASSERT_NE(t.rig.display.view, nullptr);
    if (step == 1) {
      before = Started::Area(*t.rig.display.view);
      t.rig.port.incoming = "more 1\r\nmore 2\r\n";
      // Up and down again: keys go first, so the output comes in after them.
      kb.Press(std::string(kWheelUpKey));
      kb.Press(std::string(kWheelDownKey));
      return;
    }
    // The same lines in view; the note counts the new ones.
    EXPECT_EQ(Started::Area(*t.rig.display.view), before);
    EXPECT_EQ(t.rig.display.viewNotes.back(), "history: 5 lines up; any key returns");
    EXPECT_EQ(Trim(t.rig.s.screen.RowText(23)), "more 2");  // the live area under it
    kb.Press("\x1b");                                       // only returns: the session goes on
    kb.Press("x");
  };
  t.Run();
  EXPECT_EQ(step, 3);
  EXPECT_EQ(t.rig.display.view, nullptr);
  EXPECT_EQ(t.rig.port.sent, "x");
  EXPECT_EQ(t.rig.display.view, nullptr);
}

TEST(HistoryView, EscOnlyReturnsAndAnotherKeyIsHandledAsUsual) {
  Started t(40);
  auto& kb = t.rig.keyboard;
  bool pressed = false;
  kb.onIdle = [&] {
    if (pressed) return;
    pressed = true;
    kb.Press(std::string(kPageBackKey));
    kb.Press("\x1b");
    kb.Press(std::string(kWheelUpKey));
    kb.Press("\x08");  // returns, then toggles the help box as always
  };
  t.Run();
  EXPECT_EQ(t.rig.s.flag(kHelpHidden), 1);
  EXPECT_EQ(t.rig.display.viewNotes.size(), 2u);
  EXPECT_TRUE(t.rig.port.sent.empty());
  EXPECT_EQ(t.rig.display.view, nullptr);
}

TEST(HistoryView, WithoutTheHelpBoxTheAreaIsRows2To24AndTheClearedLinesAreKept) {
  Started t(10);
  t.Run();
  Session& s = t.rig.s;
  std::string key;
  ToggleHelpBox(s, key);  // hidden: lines 1-10 are wiped, into the history
  ASSERT_EQ(s.screen.HistoryArea(), kAreaTopWithoutHelp);
  ASSERT_EQ(s.history.Size(), 10u);
  for (int i = 1; i <= 30; ++i) {
    s.screen.Print("new " + std::to_string(i));
    s.screen.NewLine();
  }
  // 23 rows: new 9 to new 30 and the cursor's row live, new 1 to new 8 scrolled off.
  TextScreen view;
  ASSERT_EQ(ComposeHistoryView(s, 1000, view), 18u);
  EXPECT_EQ(view.RowText(1), s.screen.RowText(1));  // the status line
  EXPECT_EQ(Trim(view.RowText(2)), "line 1");
  EXPECT_EQ(Trim(view.RowText(11)), "line 10");
  EXPECT_EQ(Trim(view.RowText(12)), "new 1");
  EXPECT_EQ(Trim(view.RowText(24)), "new 13");
}

// After a clear the area holds a few lines and the history fewer than the area's rows: each line
// up still shows one line of it more, the area's rows moving down by one.
TEST(HistoryView, ShortHistoryIsReachedOneLineAtATime) {
  Started t(3);
  t.Run();
  Session& s = t.rig.s;
  std::string key;
  ToggleHelpBox(s, key);
  ToggleHelpBox(s, key);  // shown again: lines 1-3 in the history, the area empty
  s.screen.Print("new 1");
  s.screen.NewLine();
  s.screen.Print("new 2");
  TextScreen view;
  std::vector<std::string> want(16, "");
  ASSERT_EQ(ComposeHistoryView(s, 1, view), 1u);
  want[0] = "line 3", want[1] = "new 1", want[2] = "new 2";
  EXPECT_EQ(Started::Area(view), want);
  ASSERT_EQ(ComposeHistoryView(s, 5, view), 3u);
  want = {"line 1", "line 2", "line 3", "new 1", "new 2"};
  want.resize(16, "");
  EXPECT_EQ(Started::Area(view), want);
}

TEST(HistoryView, NothingToScrollBackToShowsNoView) {
  Started t(3);
  t.rig.keyboard.Press(std::string(kWheelUpKey));
  t.rig.keyboard.Press("b");
  t.Run();
  EXPECT_TRUE(t.rig.display.viewNotes.empty());
  EXPECT_EQ(t.rig.port.sent, "b");
}

}  // namespace
}  // namespace tav
