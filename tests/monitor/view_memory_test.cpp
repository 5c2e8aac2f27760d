// Ctrl-V: the typed texts go into the dump commands unchanged.
#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "monitor/commands.h"

namespace tav {
namespace {

using test::Pad;

TEST(ViewMemoryCommand, TypedTextsGoIntoTheCommandsAsTyped) {
  struct Case {
    std::string typed;
    std::string sent;
  };
  const Case cases[] = {
      {"256\r16\r", "M4,256,16,0,0.E300."},
      {"\r\r", "M4,,,0,0.E300."},
      {" 256\rabc\r", "M4, 256,abc,0,0.E300."},
  };
  for (const Case& c : cases) {
    test::Rig rig;
    rig.s.board.PubPro[4] = 300;
    rig.s.board.PubProRead = 27;
    rig.s.keyText = "\x16";
    // Two entries, each ended by Enter: first the start address, then the number of bytes. Neither
    // is checked or trimmed, so an empty one leaves its place between the commas empty and " 256"
    // keeps its blank.
    rig.keyboard.Type(c.typed);
    const bool toBoard = ViewMemoryCommand(rig.s);
    EXPECT_EQ(rig.port.sent, c.sent);
    EXPECT_EQ(rig.port.writes.size(), 2u);
    EXPECT_TRUE(rig.clock.pauses.empty());
    EXPECT_FALSE(toBoard);
  }
}

TEST(ViewMemoryCommand, PromptsInCyanWithTheColonsAligned) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  // Only the count is set and entry 4 stays zero, hence the "E0." below: the command decides by
  // how many entries were read, not by the address itself.
  rig.s.board.PubProRead = 27;
  rig.keyboard.Type("256\r16\r");
  ViewMemoryCommand(rig.s);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(3), Pad("Dump start address: 256"));
  EXPECT_EQ(t.RowText(4), Pad("   Number of bytes: 16"));
  // The typed text takes the prompt's colour too: 20 columns of prompt and 3 of "256".
  EXPECT_EQ(t.RowAttributes(3), "1-23:3/0 24-80:7/0");
  EXPECT_EQ(t.Row(), 6);
  EXPECT_EQ(t.Attribute(), 0x07);
  EXPECT_EQ(rig.port.sent, "M4,256,16,0,0.E0.");
}

// DumpIt's entry never came from the board: neither command goes out ("E0." would start the
// board's cold start).
TEST(ViewMemoryCommand, NothingSentWithoutDumpItFromTheBoard) {
  test::Rig rig;
  rig.s.screen.SetWindow(2, 24);
  rig.s.loop.commandKey = "^V";
  rig.keyboard.Type("256\r16\r");
  ViewMemoryCommand(rig.s);
  EXPECT_EQ(rig.port.sent, "");
  // The error on row 5 follows both prompts, so the check for DumpIt comes after the typing and
  // before the first send.
  EXPECT_EQ(rig.s.screen.RowText(5),
            Pad("Receive Error: PubPro List: DumpIt not read, ^V not sent"));
}

}  // namespace
}  // namespace tav
