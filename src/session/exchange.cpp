// The command exchange with the board's monitor: QueryMonitor, the word and number forms of the
// command language, and the receive-error report.
#include "session/exchange.h"

#include "model/colours.h"
#include "session/board_output.h"
#include "session/session.h"

namespace tav {

std::optional<std::string> QueryMonitor(Session& s, std::string_view command, LineEnd lineEnd,
                                        double waitSeconds, std::string_view failureText) {
  if (!SendCommand(s, command)) return std::nullopt;
  if (lineEnd == LineEnd::kCR) s.io.port.Write("\r");
  // The wait starts once the whole command is out; the port keeps receiving meanwhile.
  s.io.clock.Pause(waitSeconds);
  const size_t waiting = s.io.port.Waiting();
  if (waiting == 0) {
    ShowReceiveError(s, failureText);
    return std::nullopt;
  }
  // Exactly what arrived since the command is the reply; later bytes are board output for the
  // loop.
  return s.io.port.Take(waiting);
}

bool SendCommand(Session& s, std::string_view command) {
  if (!HandleOutputBeforeCommand(s, s.on(kDistantEcho))) return false;
  s.io.port.Write(command);
  return true;
}

uint16_t DecodeWord(std::string_view field) {
  if (field.empty()) return 0;
  const auto first = static_cast<unsigned char>(field.front());
  const auto last = static_cast<unsigned char>(field.back());
  return static_cast<uint16_t>(first + 256 * last);
}

std::string DecimalDigits(uint16_t value) {
  return std::to_string(value);
}

void ShowReceiveError(Session& s, std::string_view failureText) {
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print(failureText);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
}

}  // namespace tav
