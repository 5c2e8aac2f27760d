// The start-up sequence: the port question, the screens it leaves, the "H" probe and a regular
// quit back to main.
#include "tavterm/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "error3/failure_handler.h"
#include "fakes/fakes.h"
#include "session/veltool.h"
#include "tavterm/command_key_table.h"

namespace tav {
namespace {

using test::Pad;

const std::string kBlankRow(80, ' ');
const std::string kIdleStatusRow =
    " │ TAV Terminal │9600,N,8,1│            │Rcv│Xmt│Log│Dsk│echo:Locl│Dist║^H=Hlp│ ";

std::string Repeat(const std::string& glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

TEST(AskComPort, EveryAnswerThatIsNotOneToFourGivesOne) {
  const struct {
    const char* typed;
    int port;
  } cases[] = {
      {"", 1},  {"3", 3},  {" 4", 4},  {"2.5", 2},   {"3.5", 4}, {"0.4", 1},
      {"5", 1}, {"-2", 1}, {"abc", 1}, {"70000", 1}, {"&H2", 2}, {"4.5", 4},
  };
  for (const auto& c : cases) {
    test::Rig rig;
    rig.keyboard.Type(std::string(c.typed) + "\r");
    EXPECT_EQ(AskComPort(rig.s), c.port) << "answer \"" << c.typed << "\"";
  }
}

TEST(AskComPort, PromptAndInputMarkOnOneRowThenTheNextRow) {
  test::Rig rig;
  rig.keyboard.Type("3\r");
  AskComPort(rig.s);
  EXPECT_EQ(rig.s.screen.RowText(1), Pad("> Input COM-Port (1...4): ? 3"));
  EXPECT_EQ(rig.s.screen.RowAttributes(1), "1-80:7/0");
  EXPECT_EQ(rig.s.screen.Row(), 2);
  EXPECT_EQ(rig.s.screen.Col(), 1);
}

TEST(Startup, TitleBoxAndInitializingStandDuringTheFirstPause) {
  test::Rig rig;
  rig.keyboard.Type("1\r");
  TextScreen seen;
  rig.clock.onPause = [&](double t) {
    if (t == 1) seen = rig.s.screen;
  };
  EXPECT_THROW(RunTavterm(rig.s, rig.port), test::ScriptEnd);
  const std::string title = "TAVTERM V.2.10" + std::string(kMakerNotice);
  EXPECT_EQ(seen.RowText(1), " ┌" + Repeat("─", 76) + "╖ ");
  EXPECT_EQ(seen.RowText(3), " ╘" + Repeat("═", 76) + "╝ ");
  EXPECT_EQ(seen.RowText(2), " │" + CentreText(title, 76) + "║ ");
  EXPECT_EQ(seen.RowAttributes(1), "1-80:7/1");
  EXPECT_EQ(seen.RowAttributes(2), "1-2:7/1 3-78:15/1 79-80:7/1");
  EXPECT_EQ(seen.RowAttributes(3), "1-80:7/1");
  EXPECT_EQ(seen.RowText(4), kBlankRow);
  EXPECT_EQ(seen.RowText(5), kBlankRow);
  EXPECT_EQ(seen.RowText(6), Pad("Initializing ..."));
  EXPECT_EQ(seen.Row(), 7);
  EXPECT_EQ(kErrorModuleVersion, 231);
  EXPECT_EQ(kProgramVersion, 210);
  EXPECT_EQ(kFirmwareVersion, 2);
  EXPECT_EQ(rig.s.block.graphicsMode, 12);
  EXPECT_EQ(rig.clock.pauses, (std::vector<double>{1, 0.5}));
}

// A port that gives up at the open, as a missing device does on the fatal path.
class MissingPort : public test::FakePort {
 public:
  void Open(int n) override {
    number = n;
    throw ProgramEnd{1, "68"};
  }
};

TEST(Startup, OpenedComIsPrintedBeforeThePortIsOpened) {
  test::Rig rig;
  MissingPort port;
  Session s(Platform{rig.display, rig.keyboard, port, *rig.files, rig.clock}, kCommandKeys);
  s.failures = &rig.recorded;
  rig.keyboard.Type("3\r");
  EXPECT_THROW(RunTavterm(s, port), ProgramEnd);
  EXPECT_EQ(port.number, 3);
  EXPECT_EQ(s.screen.RowText(7), Pad("> Input COM-Port (1...4): ? 3"));
  EXPECT_EQ(s.screen.RowText(8), Pad("Opened COM"));
  EXPECT_TRUE(port.sent.empty());
}

TEST(Startup, ReadyBoardGetsTheGreenBarWithItsReplyInBrackets) {
  test::Rig rig;
  rig.keyboard.Type("2\r");
  rig.keyboard.Press("x");  // typed ahead: the first output of the session
  rig.port.Answer("H", "TAV-BIOS 2.0\r\n");
  // The public procedure fetch that follows the answer gets full replies, so it prints nothing.
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  rig.port.Answer("U8192,52.\r", std::string(52, '\x01'));
  EXPECT_THROW(RunTavterm(rig.s, rig.port), test::ScriptEnd);

  const TextScreen& t = rig.s.screen;
  EXPECT_TRUE(rig.port.open);
  EXPECT_EQ(rig.port.number, 2);
  EXPECT_EQ(rig.port.writes.front(), "H");
  EXPECT_EQ(t.RowText(1), kIdleStatusRow);
  EXPECT_EQ(t.RowText(2),
            " ╔════╤════════════════════╗ ╔════╤═════════════════════╗ ╔════╤══════════════╗ ");
  EXPECT_EQ(t.RowText(8),
            " ╚════╧════════════════════╝ ╚════╧═════════════════════╝ ╚════╧══════════════╝ ");
  EXPECT_EQ(rig.s.flag(kHelpHidden), 0);
  // CR and LF of the reply stand as their glyphs between the brackets.
  EXPECT_EQ(t.RowText(9), std::string(17, ' ') + "TAV ready. Responded 'H' with [TAV-BIOS 2.0♪◙]" +
                              std::string(17, ' '));
  EXPECT_EQ(t.RowAttributes(9), "1-80:15/2");
  EXPECT_EQ(t.RowText(10), kBlankRow);
  EXPECT_EQ(t.RowText(11), Pad("x"));
  EXPECT_EQ(t.RowAttributes(11), "1-1:3/0 2-80:7/0");
}

TEST(Startup, SilentBoardGetsTheNotReadyBarOnRowNineAndAnEmptyRow) {
  test::Rig rig;
  rig.keyboard.Type("1\r");
  rig.keyboard.Press("x");
  EXPECT_THROW(RunTavterm(rig.s, rig.port), test::ScriptEnd);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(rig.port.number, 1);
  EXPECT_EQ(rig.port.sent, "Hx");  // no public procedure fetch
  EXPECT_EQ(t.RowText(9), std::string(19, ' ') + "TAV probably not ready. Did not answer 'H'" +
                              std::string(19, ' '));
  EXPECT_EQ(t.RowAttributes(9), "1-80:14/4");
  EXPECT_EQ(t.RowText(10), kBlankRow);
  EXPECT_EQ(t.RowAttributes(10), "1-80:7/0");
  EXPECT_EQ(t.RowText(11), Pad("x"));
  EXPECT_EQ(rig.s.board.PubPro[0], 0);
}

TEST(Startup, BytesArrivingBeforeTheProbeAreInTheReply) {
  test::Rig rig;
  rig.keyboard.Type("1\r");
  rig.port.incoming = "boot ";
  rig.port.Answer("H", "ok");
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  rig.port.Answer("U8192,52.\r", std::string(52, '\x01'));
  EXPECT_THROW(RunTavterm(rig.s, rig.port), test::ScriptEnd);
  EXPECT_NE(rig.s.screen.RowText(9).find("TAV ready. Responded 'H' with [boot ok]"),
            std::string::npos);
}

TEST(Startup, QuitKeyEndsTheRunWithStatusZeroAndAClearedScreen) {
  test::Rig rig;
  rig.keyboard.Type("4\r\x11");
  EXPECT_EQ(RunTavterm(rig.s, rig.port), 0);
  EXPECT_FALSE(rig.port.open);
  EXPECT_EQ(rig.port.sent, "H");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(rig.s.screen.RowText(r), kBlankRow) << "row " << r;
  EXPECT_EQ(rig.s.screen.Row(), 1);
}

// A device from the command line: no question; its row stands where the question would, and the
// device is opened by name as COM1.
class MissingDevice : public test::FakePort {
 public:
  void OpenDevice(const std::string& d) override {
    device = d;
    throw ProgramEnd{1, "68"};
  }
};

TEST(Startup, DeviceFromTheCommandLineReplacesThePortQuestion) {
  test::Rig rig;
  MissingDevice port;
  Session s(Platform{rig.display, rig.keyboard, port, *rig.files, rig.clock}, kCommandKeys);
  s.failures = &rig.recorded;
  EXPECT_THROW(RunTavterm(s, port, {"/dev/serial/by-id/usb-TAV-if00"}), ProgramEnd);
  EXPECT_EQ(port.device, "/dev/serial/by-id/usb-TAV-if00");
  EXPECT_EQ(port.number, 0);  // COMn is not looked up
  test::Rig other;
  EXPECT_EQ(ChoosePort(other.s, {"/dev/serial/by-id/usb-TAV-if00"}), 1);  // in COM1's place
  EXPECT_EQ(s.screen.RowText(7), Pad("> Port: /dev/serial/by-id/usb-TAV-if00 (from the command "
                                     "line)"));
  EXPECT_EQ(s.screen.RowAttributes(7), "1-80:7/0");
  EXPECT_EQ(s.screen.RowText(8), Pad("Opened COM"));
  EXPECT_EQ(rig.keyboard.reads, 0);  // nothing was asked
}

TEST(Startup, DeviceFromTheCommandLineGoesOnAsAfterTheQuestion) {
  test::Rig rig;
  rig.port.Answer("H", "ok");
  rig.port.Answer("U100,2.\r", std::string("\x00\x20", 2));
  rig.port.Answer("U8192,52.\r", std::string(52, '\x01'));
  EXPECT_THROW(RunTavterm(rig.s, rig.port, {"/dev/ttyUSB0"}), test::ScriptEnd);
  EXPECT_EQ(rig.port.device, "/dev/ttyUSB0");
  EXPECT_EQ(rig.s.screen.RowText(1), kIdleStatusRow);
  EXPECT_NE(rig.s.screen.RowText(9).find("TAV ready. Responded 'H' with [ok]"), std::string::npos);
}

// --reset: the board reset from its line right after the opening, before the probe; a line that
// cannot says so and the session goes on.
TEST(Startup, ResetRightAfterTheOpeningBeforeAnythingIsSent) {
  test::Rig rig;
  rig.port.Answer("H", "ok");
  size_t controlsBeforeFirstWrite = 99;
  rig.port.beforeWrite = [&](std::string_view) {
    if (controlsBeforeFirstWrite == 99) controlsBeforeFirstWrite = rig.port.controls.size();
  };
  StartChoices choices{"/dev/ttyUSB0"};
  std::string why;
  ASSERT_TRUE(board::ParseResetSteps({"dtr:200"}, choices.reset, why));
  choices.noReset = true;
  EXPECT_THROW(RunTavterm(rig.s, rig.port, choices), test::ScriptEnd);
  EXPECT_EQ(controlsBeforeFirstWrite, 2u);  // DTR low, then high again, before the "H"
  EXPECT_NE(std::find(rig.clock.pauses.begin(), rig.clock.pauses.end(), 0.2),
            rig.clock.pauses.end());

  test::Rig refused;
  refused.port.controlResult = ControlResult::kNoControl;
  EXPECT_THROW(RunTavterm(refused.s, refused.port, choices), test::ScriptEnd);
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += refused.s.screen.RowText(row) + "\n";
  EXPECT_NE(screen.find(Pad("Reset failed: dtr: refused by the fake")), std::string::npos)
      << screen;
}

// Local echo off from the start: "Locl" is drawn off, typed keys go out but are not drawn.
TEST(Startup, LocalEchoOffFromTheCommandLine) {
  test::Rig rig;
  rig.keyboard.Type("1\rxy");
  EXPECT_THROW(RunTavterm(rig.s, rig.port, {"", false}), test::ScriptEnd);
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(rig.s.flag(kLocalEcho), 0);
  EXPECT_EQ(t.RowText(1), kIdleStatusRow);
  EXPECT_NE(t.RowAttributes(1).find(" 63-66:7/3 "), std::string::npos) << t.RowAttributes(1);
  EXPECT_EQ(rig.port.sent, "Hxy");
  EXPECT_EQ(t.RowText(11), kBlankRow);
}

// Memory running out anywhere in the run is failure 7, handed to the failure handler.
TEST(Startup, OutOfMemoryIsFailureSeven) {
  test::Rig rig;
  rig.keyboard.Type("1\r");
  rig.clock.onPause = [](double t) {
    if (t == 0.5) throw std::bad_alloc();  // in the probe's wait
  };
  EXPECT_THROW(RunTavterm(rig.s, rig.port), std::bad_alloc);
  EXPECT_EQ(rig.recorded.codes, std::vector<int>{7});
}

// With the program's own handler: the fatal screen for code 7, then the end with its status.
TEST(Startup, OutOfMemoryEndsOnTheFatalScreen) {
  test::Rig rig;
  FailureHandler handler(rig.s);
  rig.s.failures = &handler;
  rig.keyboard.Type("1\r");
  rig.clock.onPause = [&](double t) {
    if (t == 0.5) {
      rig.keyboard.Type("\r");  // the fatal screen's Enter
      throw std::bad_alloc();
    }
  };
  try {
    RunTavterm(rig.s, rig.port);
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kFatalStatus);
  }
  const TextScreen& t = rig.s.screen;
  EXPECT_EQ(t.RowText(4), Pad("out of memory / nicht genug Speicher"));
  EXPECT_EQ(t.RowText(11), Pad("Error Number: 0  - 7"));
  EXPECT_FALSE(rig.port.open);
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

TEST(WindowTitle, NamesTheDeviceAsTypedOrWhatComNStandsFor) {
  EXPECT_EQ(WindowTitle({"rfc2217://rack7.lab:4001"}, 1), "tavterm: rfc2217://rack7.lab:4001");
  StartChoices com;
  com.comDevice = [](int n) { return "/dev/ttyS" + std::to_string(n - 1); };
  EXPECT_EQ(WindowTitle(com, 3), "tavterm: COM3 (/dev/ttyS2)");
  EXPECT_EQ(WindowTitle({}, 2), "tavterm: COM2");
}

}  // namespace
}  // namespace tav
