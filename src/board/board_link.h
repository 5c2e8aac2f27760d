// The link to the board as the monitor protocol sees it (`Link`): the serial port, the clock,
// where board output that is no command's reply goes and the rules an exchange follows; and what
// can go wrong in an exchange.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ports/clock.h"
#include "ports/serial_port.h"

namespace tav::board {

// The line counts as quiet after this long without a byte (USB adapters deliver every 16 ms,
// network servers hold bytes up to 20 ms); the wait for that lasts at most kQuietLimitSeconds.
inline constexpr double kQuietGapSeconds = 0.03;
inline constexpr double kQuietLimitSeconds = 2.0;

// Why an exchange with the board did not give what it was for.
enum class Fault {
  kNone,
  kNoAnswer,      // nothing arrived within the wait
  kShortAnswer,   // fewer bytes arrived than the operation needs, or a text without its end
  kLongAnswer,    // more bytes arrived than the command asked for
  kEarlyAnswer,   // bytes came after the quiet line and before the command went out
  kStillSending,  // the line never went quiet, so the command was not sent
  kLineLost,      // the line went away during the exchange
  kStopped,       // Link::stop ended it
  kTableUnread,   // the command would take a table entry the board never gave: not sent
};

struct Failure {
  Fault fault = Fault::kNone;
  std::string what;     // the operation's failure text, or what went wrong in words
  std::string command;  // the command it was about, as written (without a line end)
  size_t got = 0;       // bytes that came, where it counts
  size_t asked = 0;     // bytes the reply has when whole (0: a text, or not known)
};

// The serial port and the clock an exchange works through, the sink of board output, and the
// rules of the exchange.
struct Link {
  SerialPort& port;
  Clock& clock;
  // Board output that is no reply: what was waiting before a command, what came while the line
  // was watched for quiet. May be empty (the bytes are then dropped).
  std::function<void(std::string_view)> output{};
  // Before this time (Clock::Now) the line is never taken as quiet: a typed key's echo is still
  // on its way.
  double notQuietBefore = -1e9;
  // How long without a byte makes the line quiet before a command; 0 takes what is waiting once
  // notQuietBefore has passed, without watching for more.
  double quietGap = kQuietGapSeconds;
  // The longest the quiet line is waited for.
  double quietLimit = kQuietLimitSeconds;
  // A command was withheld already (the board kept sending): nothing more goes out.
  bool withheld = false;
  // Checked replies (the commands for scripts): a reply ends as soon as it is whole (its size
  // has come, or its text's line end, and then the quiet gap without more), and bytes before the
  // command, beyond the size or a text cut short fail the exchange. Unchecked (the interactive
  // keys): every byte that came within the operation's fixed wait is the reply.
  bool checked = false;
  // Checked: when above 0, how long the board may take for every reply instead of the
  // operation's own wait.
  double replySeconds = 0;
  // Asked during every wait: true ends the exchange (kStopped). May be empty.
  std::function<bool()> stop{};
  // Waits up to the given seconds for received bytes (or for what `stop` looks at). Without it
  // the clock pauses.
  std::function<void(double)> idle{};
};

// Hands board output to the link's sink, if any.
inline void Output(Link& link, std::string_view bytes) {
  if (!bytes.empty() && link.output) link.output(bytes);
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
inline bool Fail(Failure* why, Fault fault, std::string what, std::string_view command = {},
                 size_t got = 0, size_t asked = 0) {
  if (why) *why = Failure{fault, std::move(what), std::string(command), got, asked};
  return false;
}

// Whether Link::stop says to end.
inline bool Stopped(const Link& link) {
  return link.stop && link.stop();
}

// Waits up to `seconds`: Link::idle, else a pause.
inline void Idle(Link& link, double seconds) {
  if (seconds <= 0) return;
  if (link.idle) {
    link.idle(seconds);
  } else {
    link.clock.Pause(seconds);
  }
}

}  // namespace tav::board
