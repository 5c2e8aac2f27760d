// The start-up sequence: title, port choice, status line and help box, the "H" probe, then the
// terminal loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/line_reset.h"
#include "ports/line_watch.h"

namespace tav {

struct Session;

// What the command line settles before the session starts.
struct StartChoices {
  std::string device;  // opened as COM1 without the port question; empty: ask
  bool localEcho = true;
  // What COMn stands for (for the window's title); unset: the title names COMn alone.
  std::function<std::string(int)> comDevice = nullptr;
  std::vector<board::ResetStep> reset = {};  // run right after the opening, before anything else
  bool noReset = false;                      // the port opened and closed without the reset
};

// Returns the window's title for the chosen board: "tavterm: DEVICE" as typed, or "tavterm: COMn
// (what it stands for)".
std::string WindowTitle(const StartChoices& choices, int portNumber);

// Runs the whole session after the failure handler is installed; returns 0 after a regular quit.
// Running out of memory anywhere in it is failure 7 (out of memory), whose fatal screen ends the
// program. The terminal loop holds the line through `watch`, the session's port's.
int RunTavterm(Session& s, LineWatch& watch, const StartChoices& choices = {});
// Shows, instead of the port question, the row that names the device given on the command line.
void ShowChosenDevice(Session& s, const std::string& device);
// Asks for the port number; every answer that is not a number from 1 to 4 gives 1.
int16_t AskComPort(Session& s);
// Returns the session's COM port: asks for it, or, for a device named on the command line, shows
// its row and returns 1 (the device takes COM1's place).
int ChoosePort(Session& s, const StartChoices& choices);
// Sends "H", waits 0.5 s and reports whether the board answered; fetches the public procedure
// table when it did.
void CheckMonitor(Session& s);

}  // namespace tav
