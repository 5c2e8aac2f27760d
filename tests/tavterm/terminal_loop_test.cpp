// The terminal loop: the key step, the command-key table and the display of received text.
#include "tavterm/terminal_loop.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "ports/keyboard.h"
#include "session/command_keys.h"
#include "session/help_box.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "tavterm/command_key_table.h"
#include "tavterm/quit_session.h"

namespace tav {
namespace {

using test::Pad;

const std::string kBlankRow(80, ' ');

// Disk files that record what the loop asks of them.
class RecordingFiles : public Files {
 public:
  bool OpenForWriting(int, const std::string&) override { return true; }
  bool EmptyForWriting(int) override { return true; }
  bool OpenForAppend(int, const std::string&) override { return true; }
  bool OpenForReading(int, const std::string&) override { return true; }
  bool IsOpen(int) const override { return !closedAll; }
  int64_t Length(int) override { return 0; }
  std::string Read(int, size_t) override { return ""; }
  bool Write(int channel, std::string_view bytes) override {
    writes.emplace_back(channel, std::string(bytes));
    return true;
  }
  void Close(int) override {}
  void CloseAll() override { closedAll = true; }
  std::vector<DirEntry> Search(const std::string&) override { return {}; }
  int64_t FreeBytes(const std::string&) override { return 0; }

  std::vector<std::pair<int, std::string>> writes;
  bool closedAll = false;
};

// A session as start-up leaves it: port open, status line, help box, terminal area rows 9-24.
struct Started {
  explicit Started(std::unique_ptr<Files> files = nullptr) : rig(std::move(files)) {
    rig.port.Open(1);
    DrawStatusLine(rig.s, "");
    std::string none;
    ToggleHelpBox(rig.s, none);
  }
  void Run() { EXPECT_THROW(TerminalLoop(rig.s, rig.port), test::ScriptEnd); }
  const TextScreen& screen() const { return rig.s.screen; }
  test::Rig rig;
};

TEST(KeyStep, BackspaceTogglesTheHelpBoxAndSendsNothing) {
  Started t;
  t.rig.s.screen.Print("old text");
  t.rig.keyboard.Press("\x08");
  t.Run();
  EXPECT_EQ(t.rig.s.flag(kHelpHidden), 1);
  EXPECT_TRUE(t.rig.port.sent.empty());
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(t.screen().RowText(r), kBlankRow) << "row " << r;
  EXPECT_EQ(t.screen().Row(), 2);
  EXPECT_EQ(t.screen().Col(), 1);
}

TEST(KeyStep, EnterStartsANewLineAndIsNeverSent) {
  Started t;
  t.rig.keyboard.Type("a\rb");
  t.Run();
  EXPECT_EQ(t.rig.port.sent, "ab");
  EXPECT_EQ(t.screen().RowText(9), Pad("a"));
  EXPECT_EQ(t.screen().RowText(10), Pad("b"));
}

TEST(KeyStep, OrdinaryAndExtendedKeysAreSentThenEchoedInCyan) {
  const struct {
    std::vector<std::string> keys;
    std::string sent;
    std::string row9;
    std::string attrs9;
  } cases[] = {
      {{"a", "b", "c"}, "abc", "abc", "1-3:3/0 4-80:7/0"},
      {{"\n"}, "\n", "◙", "1-1:3/0 2-80:7/0"},  // Ctrl-Enter
      {{test::F1()}, std::string("\0;", 2), " ;", "1-2:3/0 3-80:7/0"},
      {{test::ExtKey(72)}, std::string("\0H", 2), " H", "1-2:3/0 3-80:7/0"},  // cursor up
      // Extended keys whose scan codes equal command codes are no commands.
      {{test::ExtKey(17), test::ExtKey(27), test::ExtKey(8)},
       std::string("\0\x11\0\x1b\0\x08", 6),
       " ◄ ← ◘",
       "1-6:3/0 7-80:7/0"},
      {{"\t", "\x7f"}, "\t\x7f", "○⌂", "1-2:3/0 3-80:7/0"},
  };
  for (const auto& c : cases) {
    Started t;
    for (const auto& k : c.keys) t.rig.keyboard.Press(k);
    t.Run();
    EXPECT_EQ(t.rig.port.sent, c.sent);
    EXPECT_EQ(t.rig.port.writes.size(), c.keys.size()) << "one write per key";
    EXPECT_EQ(t.screen().RowText(9), Pad(c.row9));
    EXPECT_EQ(t.screen().RowAttributes(9), c.attrs9);
    EXPECT_EQ(t.screen().Attribute(), 0x07);
  }
}

TEST(KeyStep, WithoutLocalEchoTheKeyIsOnlySent) {
  Started t;
  t.rig.s.flag(kLocalEcho) = 0;
  t.rig.keyboard.Type("ab");
  t.Run();
  EXPECT_EQ(t.rig.port.sent, "ab");
  EXPECT_EQ(t.screen().RowText(9), kBlankRow);
}

TEST(TerminalLoop, WaitingKeysGoFirstThenTheReceivedBytesTogether) {
  Started t;
  t.rig.port.incoming = "XY";
  t.rig.keyboard.Type("ab");
  t.Run();
  EXPECT_EQ(t.rig.port.sent, "ab");
  EXPECT_EQ(t.screen().RowText(9), Pad("abXY"));
  EXPECT_EQ(t.screen().RowAttributes(9), "1-2:3/0 3-80:7/0");
}

TEST(ShowReceivedText, CrIsANewLineLfIsNothingAndControlBytesAreGlyphs) {
  const struct {
    std::string chunk;
    std::string row9, row10;
  } cases[] = {
      {"AB\r\nC", "AB", "C"},
      {"AB\nC", "ABC", ""},
      {"AB\n\rC", "AB", "C"},
      {"\x07\x08\x1b\x0c", "•◘←♀", ""},
  };
  for (const auto& c : cases) {
    Started t;
    t.rig.port.incoming = c.chunk;
    t.Run();
    EXPECT_EQ(t.screen().RowText(9), Pad(c.row9));
    EXPECT_EQ(t.screen().RowText(10), Pad(c.row10));
    EXPECT_EQ(t.rig.display.beeps, 0);
  }
}

TEST(ShowReceivedText, ShownInGreyWhateverColourWasSet) {
  Started t;
  t.rig.s.screen.SetColour(14, 4);
  ShowReceivedText(t.rig.s, "ok");
  EXPECT_EQ(t.screen().RowAttributes(9), "1-80:7/0");
}

TEST(TerminalLoop, AllWaitingBytesAreOneChunkForScreenAndLog) {
  auto files = std::make_unique<RecordingFiles>();
  RecordingFiles& log = *files;
  Started t(std::move(files));
  t.rig.s.flag(kLogOpen) = 1;
  t.rig.port.incoming = "one chunk\r\n";
  t.Run();
  ASSERT_EQ(log.writes.size(), 1u);
  EXPECT_EQ(log.writes[0], (std::pair<int, std::string>{kLogChannel, "one chunk\r\n"}));
  EXPECT_EQ(t.screen().RowText(9), Pad("one chunk"));
}

TEST(TerminalLoop, WithoutDistantEchoTheChunkIsLoggedButNotShown) {
  auto files = std::make_unique<RecordingFiles>();
  RecordingFiles& log = *files;
  Started t(std::move(files));
  t.rig.s.flag(kLogOpen) = 1;
  t.rig.s.flag(kDistantEcho) = 0;
  t.rig.port.incoming = "hidden";
  t.rig.keyboard.Press("k");
  t.Run();
  ASSERT_EQ(log.writes.size(), 1u);  // not the typed key, not its echo
  EXPECT_EQ(log.writes[0].second, "hidden");
  EXPECT_EQ(t.screen().RowText(9), Pad("k"));
}

TEST(TerminalLoop, QuitKeysCloseEveryChannelAndUnwind) {
  for (const char* quit : {"\x11", "\x1b"}) {
    auto files = std::make_unique<RecordingFiles>();
    RecordingFiles& disk = *files;
    Started t(std::move(files));
    t.rig.keyboard.Press(quit);
    t.rig.keyboard.Press("z");  // typed after the quit key: not F1, skips the information
    EXPECT_THROW(TerminalLoop(t.rig.s, t.rig.port), QuitRequested);
    EXPECT_TRUE(disk.closedAll);
    EXPECT_FALSE(t.rig.port.open);
    EXPECT_TRUE(t.rig.port.sent.empty());
  }
}

// An ESC within half a second of a cancelled dialog only ends the "Cancelled" note; the ESC
// after it, or one later than that, quits.
TEST(TerminalLoop, AnEscapeRightAfterACancelDoesNotQuit) {
  struct Case {
    double after;  // seconds from the cancel to the first key
    const char* keys;
    bool quits;
  };
  for (const Case c : {Case{0.3, "\x1bx", false}, Case{0.45, "\x1b\x1b", true},
                       Case{0.6, "\x1b", true}, Case{0.2, "y\x1b", true}}) {
    Started t;
    ShowCancelled(t.rig.s);
    t.rig.clock.now += c.after;
    t.rig.keyboard.Type(c.keys);
    if (c.quits) {
      EXPECT_THROW(TerminalLoop(t.rig.s, t.rig.port), QuitRequested) << c.after << " " << c.keys;
    } else {
      t.Run();
      EXPECT_EQ(t.rig.port.sent, "x");
    }
  }
}

TEST(CommandKeys, EveryLabelIsInTheHelpBoxAndExtendedKeysNeverMatch) {
  test::Rig rig;
  std::string none;
  ToggleHelpBox(rig.s, none);
  std::string box;
  for (int r = 2; r <= 8; ++r) box += rig.s.screen.RowText(r);
  for (const CommandKey& k : kCommandKeys) {
    EXPECT_EQ(FindCommandKey(rig.s.commandKeys, std::string(1, static_cast<char>(k.code))), &k);
    EXPECT_EQ(FindCommandKey(rig.s.commandKeys, test::ExtKey(k.code)), nullptr);
    if (k.label) {
      EXPECT_NE(box.find(std::string("│ ") + k.label), std::string::npos) << k.label;
    }
  }
  EXPECT_EQ(FindCommandKey(rig.s.commandKeys, ""), nullptr);
  EXPECT_EQ(FindCommandKey(rig.s.commandKeys, "a"), nullptr);
}

// A finished transfer's note leaves row 25 after its time, while the loop sleeps with nothing
// to do, and at once when a command key comes; an ordinary key leaves it.
TEST(TerminalLoop, AFinishedTransfersNoteGoesAfterItsTimeOrAtTheNextCommandKey) {
  {
    Started t;
    t.rig.s.loop.noteClearAt = 3;
    std::vector<int> timeouts;
    t.rig.keyboard.onIdle = [&] {
      timeouts.push_back(t.rig.keyboard.lastTimeoutMs);
      if (timeouts.size() == 1) t.rig.keyboard.Press("a");
      if (timeouts.size() == 2) {
        t.rig.clock.now += 3;  // the wait the loop asked for has passed
        t.rig.keyboard.Press("b");
      }
    };
    t.Run();
    EXPECT_EQ(timeouts, (std::vector<int>{3001, 3001, -1}));
    EXPECT_TRUE(t.rig.display.notes.size() == 1) << "the plain key left the note";
    EXPECT_EQ(t.rig.display.notes.back(), "");
    EXPECT_EQ(t.rig.s.loop.noteClearAt, 0);
  }
  {
    Started t;
    t.rig.s.loop.noteClearAt = 3;
    t.rig.keyboard.Press("\x08");
    t.Run();
    EXPECT_EQ(t.rig.display.notes, std::vector<std::string>{""});
    EXPECT_EQ(t.rig.s.loop.noteClearAt, 0);
  }
}

// Keys kept while a transfer ran are the loop's next keys, in order, and command keys among
// them run as if typed then.
TEST(TerminalLoop, KeysKeptDuringATransferAreHandledFirstInOrder) {
  Started t;
  t.rig.s.keys.Keep("a");
  t.rig.s.keys.Keep("\x08");
  t.rig.s.keys.Keep("b");
  t.rig.keyboard.Press("c");
  t.rig.s.keys.ReleaseKept();
  t.Run();
  EXPECT_EQ(t.rig.port.sent, "abc");
  EXPECT_EQ(t.rig.s.flag(kHelpHidden), 1);
  EXPECT_EQ(t.screen().RowText(2), Pad("bc"));
}

// A command key right after typed keys waits for their echo, so the echo is shown and logged
// as board output and the reply's fields are right.
TEST(TerminalLoop, TheEchoOfKeysTypedJustBeforeAQueryIsNoPartOfItsReply) {
  auto files = std::make_unique<RecordingFiles>();
  RecordingFiles& log = *files;
  Started t(std::move(files));
  t.rig.s.flag(kLogOpen) = 1;
  t.rig.keyboard.Type("abc\x13");
  t.rig.clock.onPause = [&](double) {
    if (t.rig.clock.pauses.size() == 1) t.rig.port.incoming += "abc";  // the echo comes late
  };
  std::string block(98, '\0');
  block[0] = 0x00, block[1] = 0x28;  // MCFAdr 10240
  t.rig.port.Answer("U65280,98.", block);
  t.Run();
  EXPECT_EQ(t.rig.port.sent, "abcU65280,98.");
  EXPECT_EQ(t.rig.s.board.SysVar[1], 10240);
  ASSERT_EQ(log.writes.size(), 1u);
  EXPECT_EQ(log.writes[0].second, "abc");
  EXPECT_EQ(t.screen().RowText(9), Pad("abcabc"));
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// What each key sends in each map, and what the terminal's map does with the PC's command keys.
TEST(KeyMaps, WhatEachKeySendsInEachMap) {
  const struct {
    const char* what;
    std::vector<std::string> keys;
    std::string pc, terminal;  // the bytes sent with --keys=pc and --keys=terminal
  } cases[] = {
      {"letters", {"a", "Z"}, "aZ", "aZ"},
      {"Backspace", {"\x08"}, "", "\x7f"},
      {"Ctrl-Backspace, Ctrl-Enter", {"\x7f", "\n"}, "\x7f\n", "\x7f\n"},
      {"Enter", {"\r"}, "", "\r"},
      {"Up, Ctrl-Left", {Ext(72), Ext(115)}, Ext(72) + Ext(115), "\x1b[A\x1b[1;5D"},
      {"F1 toggles the help in the terminal's map", {Ext(59)}, Ext(59), ""},
      {"F5, Alt-X", {Ext(63), Ext(45)}, Ext(63) + Ext(45), "\x1b[15~\x1bx"},
      {"Ctrl-C sends its 3 in both", {"\x03"}, "\x03", "\x03"},
      {"the prefix and a command key", {"\x1d", "\x12"}, "\x12", "\x12"},
      {"the prefix and ESC", {"\x1d", "\x1b"}, "\x1b", "\x1b"},
      {"the prefix and Enter, Backspace", {"\x1d", "\r", "\x1d", "\x08"}, "\r\x08", "\r\x7f"},
      {"the prefix twice", {"\x1d", "\x1d"}, "\x1d", "\x1d"},
      {"the prefix and F1", {"\x1d", Ext(59)}, Ext(59), "\x1bOP"},
      {"the prefix and a scroll key", {"\x1d", std::string(kWheelUpKey), "b"}, "b", "b"},
      {"Ctrl-Q answered n", {"\x11", "n", "c"}, "", "c"},
      {"a paste",
       {std::string(kPasteKey) + "ab\x1b\x12\r\x11" + "c\r"},
       "ab\x1b\x12\r\x11"
       "c\r",
       "ab\x1b\x12\r\x11"
       "c\r"},
  };
  for (const auto& c : cases) {
    for (const bool terminal : {false, true}) {
      Started t;
      t.rig.s.keyMap.terminal = terminal;
      for (const std::string& k : c.keys) t.rig.keyboard.Press(k);
      try {
        TerminalLoop(t.rig.s, t.rig.port);
      } catch (const test::ScriptEnd&) {
      } catch (const QuitRequested&) {
      }
      EXPECT_EQ(t.rig.port.sent, terminal ? c.terminal : c.pc)
          << c.what << (terminal ? " (terminal)" : " (pc)");
    }
  }
}

TEST(KeyMaps, TerminalMapQuitsOnlyAfterYes) {
  Started t;
  t.rig.s.keyMap.terminal = true;
  t.rig.keyboard.Press("\x11");
  t.rig.keyboard.Press("y");
  EXPECT_THROW(TerminalLoop(t.rig.s, t.rig.port), QuitRequested);
  ASSERT_GE(t.rig.display.notes.size(), 2u);
  EXPECT_EQ(t.rig.display.notes[0], "Quit tavterm? y/n");
  EXPECT_EQ(t.rig.display.notes[1], "");
  EXPECT_TRUE(t.rig.port.sent.empty());
  // ESC goes to the board and quits nothing.
  Started u;
  u.rig.s.keyMap.terminal = true;
  u.rig.keyboard.Press("\x1b");
  u.Run();
  EXPECT_EQ(u.rig.port.sent, "\x1b");
}

// The terminal's map says so in the status line and the help box, and F1 toggles the box.
TEST(KeyMaps, TerminalMapShowsItsHelpKey) {
  test::Rig rig;
  rig.s.keyMap.terminal = true;
  rig.port.Open(1);
  DrawStatusLine(rig.s, "");
  std::string none;
  ToggleHelpBox(rig.s, none);
  const TextScreen& t = rig.s.screen;
  const auto ends = [](const std::string& row, const std::string& tail) {
    return row.ends_with(tail);
  };
  EXPECT_TRUE(ends(t.RowText(1), "Dist║F1=Hlp│ ")) << t.RowText(1);
  EXPECT_TRUE(t.RowText(3).starts_with(" ║ F1 │ Toggle Help & CLS  ║")) << t.RowText(3);
  EXPECT_NE(t.RowText(7).find("║ ^Q │ QUIT (asks y/n)     ║"), std::string::npos) << t.RowText(7);
  EXPECT_TRUE(t.RowText(8).starts_with(" ╚════╧═══ terminal keys ══╝")) << t.RowText(8);
  rig.keyboard.Press(Ext(59));
  EXPECT_THROW(TerminalLoop(rig.s, rig.port), test::ScriptEnd);
  EXPECT_EQ(rig.s.flag(kHelpHidden), 1);
  EXPECT_TRUE(rig.port.sent.empty());
}

// A paste is echoed as typed text, a line end a new line, and its lines go out one at a time
// with the board's output in between.
TEST(KeyMaps, PasteGoesOutALineAtATimeAndIsEchoedAsText) {
  Started t;
  t.rig.port.Answer("one\r", "ONE");
  t.rig.keyboard.Press(std::string(kPasteKey) + "one\rtwo");
  t.Run();
  EXPECT_EQ(t.rig.port.sent, "one\rtwo");
  EXPECT_EQ(Pad(t.screen().RowText(9)).substr(0, 3), "one");
  EXPECT_EQ(t.screen().RowText(10).substr(0, 6), "ONEtwo");
  EXPECT_EQ(t.rig.s.flag(kHelpHidden), 0);  // no command ran
}

}  // namespace
}  // namespace tav
