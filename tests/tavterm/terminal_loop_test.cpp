// The terminal loop: the key step, the command-key table and the display of received text.
#include "tavterm/terminal_loop.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "session/command_keys.h"
#include "session/help_box.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "tavterm/quit_session.h"

namespace tav {
namespace {

using test::Pad;

const std::string kBlankRow(80, ' ');

// Disk files that record what the loop asks of them.
class RecordingFiles : public Files {
 public:
  void OpenForWriting(int, const std::string&) override {}
  void EmptyForWriting(int) override {}
  void OpenForAppend(int, const std::string&) override {}
  void OpenForReading(int, const std::string&) override {}
  bool IsOpen(int) const override { return !closedAll; }
  int64_t Length(int) override { return 0; }
  std::string Read(int, size_t) override { return ""; }
  void Write(int channel, std::string_view bytes) override {
    writes.emplace_back(channel, std::string(bytes));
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
  void Run() { EXPECT_THROW(TerminalLoop(rig.s), test::ScriptEnd); }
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
    EXPECT_THROW(TerminalLoop(t.rig.s), QuitRequested);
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
      EXPECT_THROW(TerminalLoop(t.rig.s), QuitRequested) << c.after << " " << c.keys;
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
    EXPECT_EQ(FindCommandKey(std::string(1, static_cast<char>(k.code))), &k);
    EXPECT_EQ(FindCommandKey(test::ExtKey(k.code)), nullptr);
    if (k.help) {
      EXPECT_NE(box.find(std::string("│ ") + k.help), std::string::npos) << k.help;
    }
  }
  EXPECT_EQ(FindCommandKey(""), nullptr);
  EXPECT_EQ(FindCommandKey("a"), nullptr);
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
