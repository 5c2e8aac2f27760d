// Resetting a board from its line: DTR or RTS pulsed low, or a break sent, each for its time,
// in the order given (`reset dtr:200 break`, `--reset dtr`).
#pragma once

#include <string>
#include <vector>

#include "ports/clock.h"
#include "ports/serial_port.h"

namespace tav::board {

struct ResetStep {
  LineControl line = LineControl::kDtr;
  int ms = 100;  // how long the line is held low, or the break lasts
};

inline constexpr int kResetDefaultMs = 100;

// Reads "dtr", "rts" or "break", each with an optional ":MS" (1 to 60000); several in one word
// are separated by commas. False with `error` saying what is wrong.
bool ParseResetSteps(const std::vector<std::string>& words, std::vector<ResetStep>& steps,
                     std::string& error);
// The steps as they read ("dtr:100 break:250").
std::string ResetStepsText(const std::vector<ResetStep>& steps);

// Runs the steps on an open port: a line pulsed low then raised again, a break held then ended.
// Stops at the first that is not done, with `why` naming it.
ControlResult ResetLine(SerialPort& port, Clock& clock, const std::vector<ResetStep>& steps,
                        std::string& why);

}  // namespace tav::board
