// Ctrl-U: start the board's version routine, then point the CH system variables at the prompt
// byte. Nothing is read back; the board's output reaches the screen through the terminal loop.
#include "monitor/commands.h"
#include "session/exchange.h"
#include "session/session.h"

namespace tav {
namespace {

// CHaddr = 0xFF54 (the "Prompt" system byte), CHbyte = 1, CHpntr = 0xFF54, CHcntr = 0, as
// little-endian words from 65320 on.
constexpr char kChVariables[] = {'\x54', '\xFF', '\x01', '\x00', '\x54', '\xFF', '\x00', '\x00'};

}  // namespace

bool TavVersionCommand(Session& s) {
  // Entry 5 is "WhoWho", the version routine.
  if (SendCommand(s, "E" + DecimalDigits(s.board.PubPro[5]) + ".H.")) {
    s.io.clock.Pause(0.5);
    // The routine's output of that half second goes the loop's way before the "D" command.
    (void)SendCommand(s, "D65320,8," + std::string(kChVariables, sizeof kChVariables));
  }
  return false;
}

}  // namespace tav
