// The board's line as the monitor protocol sees it: the serial port, the clock, and where board
// output that is no command's reply goes; and what can go wrong in an exchange.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ports/clock.h"
#include "ports/serial_port.h"

namespace tav::board {

// Why an exchange with the board did not give what it was for.
enum class Fault {
  kNone,
  kNoAnswer,      // nothing arrived within the wait
  kShortAnswer,   // fewer bytes arrived than the operation needs
  kStillSending,  // the line never went quiet, so the command was not sent
  kLineLost,      // the line went away during the exchange
};

struct Failure {
  Fault fault = Fault::kNone;
  std::string what;  // the operation's failure text, or what went wrong in words
  size_t got = 0;    // bytes that came, where it counts
};

struct Line {
  SerialPort& port;
  Clock& clock;
  // Board output that is no reply: what was waiting before a command, what came while the line
  // was watched for quiet. May be empty (the bytes are then dropped).
  std::function<void(std::string_view)> output;
  // Before this time (Clock::Now) the line is never taken as quiet: a typed key's echo is still
  // on its way.
  double notQuietBefore = -1e9;
  // When set, what is done before each command instead of WaitForQuietLine (the interactive
  // session's own rules, which show and log what is waiting); false withholds the command.
  std::function<bool()> beforeCommand;
};

// Hands board output to the line's sink, if any.
inline void Output(Line& line, std::string_view bytes) {
  if (!bytes.empty() && line.output) line.output(bytes);
}

// Takes what is waiting of the connection a command began on, when LineLosses() was `losses`:
// all of it while the line stays; once it was lost, only what came before the loss (the loss's
// own report may have taken the look that found it), and `lost` says so.
inline std::string TakeOfConnection(SerialPort& port, unsigned long losses, bool& lost) {
  std::string bytes;
  if (port.LineLosses() == losses) {
    if (const size_t waiting = port.Waiting(); waiting > 0) bytes = port.Take(waiting);
  }
  lost = port.LineLosses() != losses;
  if (lost) {
    port.Waiting();  // the loss's own report first, so that the take is no failed operation
    if (const size_t before = port.WaitingBeforeLoss(); before > 0) bytes += port.Take(before);
  }
  return bytes;
}

// Sets `why` (when given) and returns false.
inline bool Fail(Failure* why, Fault fault, std::string what, size_t got = 0) {
  if (why) *why = Failure{fault, std::move(what), got};
  return false;
}

}  // namespace tav::board
