// The terminal area's history against tavsim in a real terminal: the wheel as SGR mouse reports
// and Shift-PgUp typed into the pty, the older lines in their colours, the board's output going
// on under the view; and what tavterm asks of the terminal and gives back (mouse, title).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/session_rig.h"
#include "e2e/vterm_harness.h"
#include "term/window_title.h"

namespace tav::e2e {
namespace {

const std::string kWheelUp = "\x1b[<64;40;15M";
const std::string kWheelDown = "\x1b[<65;40;15M";
const std::string kShiftPgUp = "\x1b[5;2~";

// The lines of the board's dump of `count` bytes from `address`.
std::vector<std::string> DumpLines(int address, int count) {
  const std::string text = DumpText(address, BoardMemoryAtStart().substr(address, count));
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(PaddedRow(text.substr(at, end - at)));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> Rows(const Terminal& t, int first, int last) {
  std::vector<std::string> rows;
  for (int r = first; r <= last; ++r) rows.push_back(t.RowText(r));
  return rows;
}

std::string Note(int linesUp) {
  return PaddedRow("history: " + std::to_string(linesUp) + " lines up; any key returns");
}

TEST(HistoryE2E, TheWheelShowsTheOlderLinesInTheirColoursAndEscReturns) {
  SessionRig r({"--no-pacing"});
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  const std::vector<std::string> dump = DumpLines(0, 3200);  // 200 lines
  ASSERT_EQ(dump.size(), 200u);
  r.Dump("0", "3200");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(23) == dump[199]; })) << t.ScreenText();
  const std::vector<std::string> live = Rows(t, 9, 24);

  t.Send(kWheelUp + kWheelUp + kWheelUp);  // three notches of three lines
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Note(9); })) << t.ScreenText();
  EXPECT_EQ(Rows(t, 9, 24), std::vector<std::string>(dump.begin() + 176, dump.begin() + 192));
  for (int row = 9; row <= 24; ++row) {
    EXPECT_EQ(t.ForegroundRow(row), std::string(80, '7')) << row;
    EXPECT_EQ(t.BackgroundRow(row), std::string(80, '0')) << row;
  }
  EXPECT_EQ(t.RowText(1), IdleStatusLine());
  EXPECT_TRUE(HelpBoxShown(t));

  // Shift-PgUp as kitty sends it, up to the oldest line: the probe's green bar and the dialog's
  // prompts in their colours.
  for (int i = 0; i < 20; ++i) t.Send(kShiftPgUp);
  ASSERT_TRUE(t.WaitUntil([&] { return t.BackgroundRow(9) == std::string(80, '2'); }))
      << t.ScreenText();
  EXPECT_TRUE(t.RowText(9).find("TAV ready. Responded 'H' with [") != std::string::npos);
  EXPECT_EQ(t.ForegroundRow(9), std::string(80, 'f'));
  EXPECT_TRUE(t.RowText(25).starts_with("history: ")) << t.RowText(25);
  const int prompt = RowStartingWith(t, "Dump start address: 0");
  ASSERT_GT(prompt, 0) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(prompt).substr(0, 21), std::string(21, '3'));
  const int first = RowStartingWith(t, dump[0]);
  ASSERT_GT(first, prompt) << t.ScreenText();
  EXPECT_EQ(t.ForegroundRow(first), std::string(80, '7'));

  // ESC only returns: the live area as it was, nothing sent (no echo of a key), no quitting.
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == Blank(80); })) << t.ScreenText();
  EXPECT_EQ(Rows(t, 9, 24), live);
  t.Settle(400);
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(Rows(t, 9, 24), live);

  // Wheel down back to the end returns by itself; Shift-PgDn too.
  t.Send(kWheelUp + kWheelDown);
  t.Send(kShiftPgUp + "\x1b[6;2~");
  t.Settle(300);
  EXPECT_EQ(t.RowText(25), Blank(80));
  EXPECT_EQ(Rows(t, 9, 24), live);
}

TEST(HistoryE2E, OutputDuringTheViewGoesToTheLogAndShowsWhenAKeyReturns) {
  SessionRig r({});  // paced: the second dump's 40 lines take about 3 s
  Terminal& t = r.t;
  ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
  r.OpenLog("board.log");
  const std::vector<std::string> first = DumpLines(0, 48);
  r.Dump("0", "48");
  ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, first.back()) > 0; }, 10000))
      << t.ScreenText();
  const std::string second = DumpText(4096, BoardMemoryAtStart().substr(4096, 640));
  r.Dump("4096", "640");
  t.Send(kWheelUp);
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25).starts_with("history: "); }))
      << t.ScreenText();
  const std::vector<std::string> view = Rows(t, 9, 24);
  EXPECT_FALSE(r.File("board.log").ends_with(second)) << "the dump was over before the view";
  ASSERT_TRUE(t.WaitUntil([&] { return r.File("board.log").ends_with(second); }, 15000));
  t.Settle(300);
  EXPECT_EQ(Rows(t, 9, 24), view) << "the view moved under the output";
  EXPECT_TRUE(t.RowText(25).starts_with("history: "));

  t.Send("\r");  // any key returns (Enter then starts a new line, as always)
  const std::vector<std::string> lines = DumpLines(4096, 640);
  ASSERT_TRUE(t.WaitUntil([&] { return RowHolding(t, lines.back()) > 0; })) << t.ScreenText();
  EXPECT_EQ(t.RowText(25), Blank(80));
}

// What the terminal was asked for and given back, in the bytes tavterm wrote.
struct Asked {
  const char* what;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args;
  bool title, mouse;
};

TEST(HistoryE2E, MouseAndTitleAreAskedForAndGivenBack) {
  Simulator sim;
  const std::string com1 = "\x1b]2;tavterm: COM1 (" + sim.Link() + ")\x07";
  const std::vector<Asked> cases = {
      {"xterm", {}, {}, true, true},
      {"tmux", {{"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-1/default,1,0"}}, {}, true, true},
      {"mouse off", {}, {"--mouse=off"}, true, false},
      {"Linux console", {{"TERM", "linux"}}, {}, false, true},
  };
  for (const Asked& c : cases) {
    SCOPED_TRACE(c.what);
    Program p = TavtermOn(sim.Link());
    p.env.push_back({"TMUX", ""});
    p.env.push_back({"VTE_VERSION", ""});
    for (const auto& e : c.env) p.env.push_back(e);
    for (const std::string& a : c.args) p.argv.push_back(a);
    Terminal t(p);
    ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
    t.Signal(SIGTERM);  // an ending signal is a way out like any other
    ASSERT_EQ(t.WaitExit(), 128 + SIGTERM);
    const std::string& out = t.Output();
    const size_t titled = out.find(com1);
    if (c.title) {
      const size_t saved = out.find("\x1b[22;0t");
      ASSERT_NE(titled, std::string::npos);
      EXPECT_LT(saved, titled);
      EXPECT_NE(out.find("\x1b[23;0t", titled), std::string::npos) << "no title given back";
    } else {
      EXPECT_EQ(titled, std::string::npos);
      EXPECT_EQ(out.find("\x1b]2;"), std::string::npos);
      EXPECT_EQ(out.find(kSaveTitle), std::string::npos);
      EXPECT_EQ(out.find(kRestoreTitle), std::string::npos);
    }
    const size_t on = out.find("\x1b[?1000h\x1b[?1006h");
    if (c.mouse) {
      ASSERT_NE(on, std::string::npos);
      EXPECT_NE(out.find("\x1b[?1006l\x1b[?1000l", on), std::string::npos)
          << "mouse not given back";
    } else {
      EXPECT_EQ(out.find("\x1b[?1000h"), std::string::npos);
      EXPECT_EQ(out.find("\x1b[?1006h"), std::string::npos);
    }
    // The keys told apart and bracketed paste, likewise (never asked of the Linux console).
    const size_t keys = out.find(kOtherKeysOn);
    EXPECT_EQ(keys == std::string::npos, c.what == std::string("Linux console"));
    if (keys != std::string::npos) {
      EXPECT_NE(out.find(kOtherKeysOff, keys), std::string::npos);
    }
    const size_t paste = out.find(kPasteOn);
    ASSERT_NE(paste, std::string::npos);
    EXPECT_NE(out.find(kPasteOff, paste), std::string::npos) << "paste not given back";
    ExpectModesRestored(t);
  }
}

TEST(HistoryE2E, TheTitleNamesTheDeviceAsTypedWithItsControlsEscaped) {
  // A device that does not open: the fatal screen, then Enter ends the program.
  Program p = TavtermOn("/nonexistent");
  p.env.push_back({"TMUX", ""});
  p.argv.push_back("/nonexistent/\x1b]0;evil\x07");
  Terminal t(p);
  ASSERT_TRUE(t.WaitForText("Abort ob unrecoverable error", 8000)) << t.ScreenText();
  const std::string& out = t.Output();
  EXPECT_NE(out.find("\x1b]2;tavterm: /nonexistent/\\e]0;evil\\a\x07"), std::string::npos);
  t.Send("\r");
  t.WaitExit(8000);
  EXPECT_NE(t.Output().rfind("\x1b[23;0t"), std::string::npos);
  EXPECT_GT(t.Output().rfind("\x1b[23;0t"), t.Output().find("\x1b]2;tavterm: /nonexistent"));
}

}  // namespace
}  // namespace tav::e2e
