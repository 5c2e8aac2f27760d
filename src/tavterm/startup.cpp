// The start-up sequence, the port question and the start-up probe of the board.
#include "tavterm/startup.h"

#include <new>
#include <string>

#include "model/colours.h"
#include "monitor/tables.h"
#include "ports/failure_codes.h"
#include "session/help_box.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"
#include "tavterm/quit_session.h"
#include "tavterm/terminal_loop.h"

namespace tav {

int16_t AskComPort(Session& s) {
  s.screen.SetColour(kLightGray, kBlack);
  s.screen.Print("> Input COM-Port (1...4): ");
  const std::string answer = LineInput(s, "? ");
  if (answer.empty()) return 1;
  const double n = RoundHalfEven(NumberFromText(answer));
  if (n < 1 || n > 4) return 1;  // no second question, no message
  return static_cast<int16_t>(n);
}

void ShowChosenDevice(Session& s, const std::string& device) {
  s.screen.SetColour(kLightGray, kBlack);
  s.screen.Print("> Port: " + device + " (from the command line)");
  s.screen.NewLine();
  s.io.display.Present();
}

void CheckMonitor(Session& s) {
  TextScreen& t = s.screen;
  s.io.port.Write("H");
  s.io.display.Present();
  s.io.clock.Pause(0.5);
  if (const size_t waiting = s.io.port.Waiting(); waiting > 0) {
    const std::string monitorReply = s.io.port.Take(waiting);
    FetchPubPro(s);  // its error lines, if any, come before the ready bar
    t.SetColour(kWhite, kGreen);
    t.Print(CentreText("TAV ready. Responded 'H' with [" + monitorReply + "]", 80));
  } else {
    t.SetColour(kYellow, kRed);
    t.Print(CentreText("TAV probably not ready. Did not answer 'H'", 80));
  }
  t.NewLine();
}

int ChoosePort(Session& s, const StartChoices& choices) {
  if (choices.device.empty()) return AskComPort(s);
  ShowChosenDevice(s, choices.device);
  return 1;  // the named device takes COM1's place
}

std::string WindowTitle(const StartChoices& choices, int portNumber) {
  if (!choices.device.empty()) return "tavterm: " + choices.device;
  std::string title = "tavterm: COM" + std::to_string(portNumber);
  if (choices.comDevice) {
    if (const std::string device = choices.comDevice(portNumber); !device.empty()) {
      title += " (" + device + ")";
    }
  }
  return title;
}

namespace {

int RunSession(Session& s, LineWatch& watch, const StartChoices& choices) {
  TextScreen& t = s.screen;
  t.SetWindow(1, TextScreen::kRows);
  t.Print(DrawTitleBox(t, ProgramTitle(), kLightGray, kBlue));
  t.NewLine();
  t.Print("Initializing ...");
  t.NewLine();
  s.block.graphicsMode = static_cast<int16_t>(DetectGraphicsMode());

  // The tables and names start empty; the name lists are constant data of the monitor tables.
  s.board = BoardTables{};
  s.transferFileName.clear();
  s.logFileName.clear();

  s.io.display.Present();
  s.io.clock.Pause(1);
  const int portNumber = ChoosePort(s, choices);

  s.io.display.SetTitle(WindowTitle(choices, portNumber));  // its controls escaped there
  t.Print("Opened COM");
  s.io.port.SetNoReset(choices.noReset);
  if (choices.device.empty()) {
    s.io.port.Open(portNumber);
  } else {
    s.io.port.OpenDevice(choices.device);
  }
  t.Print(std::to_string(portNumber) + ":9600,N,8,1,ds,cs,cd");
  t.NewLine();
  // --reset: the board reset from its line before anything else goes to it; a line that cannot
  // says so in the terminal area, and the session goes on.
  std::string resetFailure;
  if (!choices.reset.empty() && s.io.port.IsOpen() &&
      board::ResetLine(s.io.port, s.io.clock, choices.reset, resetFailure) != ControlResult::kDone)
    resetFailure = "Reset failed: " + resetFailure;
  else
    resetFailure.clear();

  if (!choices.localEcho) s.flag(kLocalEcho) = 0;  // nothing changes it after this
  DrawStatusLine(s, s.transferFileName);
  std::string noKey;
  ToggleHelpBox(s, noKey);
  if (!resetFailure.empty()) {
    t.Print(resetFailure);
    t.NewLine();
  }
  CheckMonitor(s);
  t.SetColour(kLightGray, kBlack);
  try {
    TerminalLoop(s, watch);
  } catch (const QuitRequested&) {
    return 0;
  }
  return 0;  // the loop ends only by throwing
}

}  // namespace

int RunTavterm(Session& s, LineWatch& watch, const StartChoices& choices) {
  try {
    return RunSession(s, watch, choices);
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory has let go of what it held; the fatal screen needs little.
    if (s.failures != nullptr) s.failures->HandleFailure(kOutOfMemory);
    throw;  // a handler that returned: the run cannot go on
  }
}

}  // namespace tav
