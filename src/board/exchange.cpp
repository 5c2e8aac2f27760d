// The command exchange with the board's monitor, over the port and the clock alone.
#include "board/exchange.h"

#include <algorithm>

namespace tav::board {

double QuietGapOf(const SerialPort& port) {
  return std::max(kQuietGapSeconds, port.QuietGap());
}

bool WaitForQuietLine(Line& line, Failure* why) {
  Clock& clock = line.clock;
  const double start = clock.Now();
  const double gap = QuietGapOf(line.port);
  const unsigned long losses = line.port.LineLosses();
  // A byte can be on its way at any time, so the line is watched for a whole gap even when
  // nothing is waiting now. A byte found after a pause counts as arrived at its end: the gap
  // is never shorter than measured.
  const double settled = std::max(line.notQuietBefore, start);
  double lastByte = start;
  for (;;) {
    bool lost = false;
    if (const std::string bytes = TakeOfConnection(line.port, losses, lost); !bytes.empty()) {
      Output(line, bytes);
      lastByte = clock.Now();
    }
    // What came before the loss is board output; nothing of the command goes out.
    if (lost) return Fail(why, Fault::kLineLost, kLostBeforeCommand);
    const double now = clock.Now();
    const double quietAt = std::max(lastByte + gap, settled);
    if (now >= quietAt) return true;
    if (now - start >= kQuietLimitSeconds) break;
    clock.Pause(std::min(quietAt, start + kQuietLimitSeconds) - now);
  }
  return Fail(why, Fault::kStillSending, "the board is still sending");
}

std::optional<std::string> Exchange(Line& line, std::string_view command, LineEnd lineEnd,
                                    double waitSeconds, std::string_view failureText,
                                    Failure* why) {
  const unsigned long losses = line.port.LineLosses();
  line.port.Write(command);
  if (lineEnd == LineEnd::kCR) line.port.Write("\r");
  // The wait starts once the whole command is out; the port keeps receiving meanwhile.
  line.clock.Pause(waitSeconds);
  // Exactly what arrived since the command is the reply; later bytes are board output.
  bool lost = false;
  std::string reply = TakeOfConnection(line.port, losses, lost);
  if (reply.empty()) {
    Fail(why, lost ? Fault::kLineLost : Fault::kNoAnswer, std::string(failureText));
    return std::nullopt;
  }
  if (lost) Fail(why, Fault::kLineLost, std::string(failureText), reply.size());
  return reply;
}

bool BeforeCommand(Line& line, Failure* why) {
  if (!line.beforeCommand) return WaitForQuietLine(line, why);
  if (line.beforeCommand()) return true;
  return Fail(why, Fault::kStillSending, "the board is still sending");
}

std::optional<std::string> Query(Line& line, std::string_view command, LineEnd lineEnd,
                                 double waitSeconds, std::string_view failureText, Failure* why) {
  if (!BeforeCommand(line, why)) return std::nullopt;
  return Exchange(line, command, lineEnd, waitSeconds, failureText, why);
}

void SendUnread(Line& line, std::string_view command) {
  if (const size_t waiting = line.port.Waiting(); waiting > 0)
    Output(line, line.port.Take(waiting));
  line.port.Write(command);
}

bool Send(Line& line, std::string_view command, Failure* why) {
  if (!BeforeCommand(line, why)) return false;
  line.port.Write(command);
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

}  // namespace tav::board
