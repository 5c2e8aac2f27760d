// The command exchange with the board's monitor, over the port and the clock alone.
#include "board/exchange.h"

#include <algorithm>

namespace tav::board {
namespace {

// How long a checked wait sleeps at most before it looks again.
constexpr double kLookSeconds = 0.005;

bool Named(Failure* why, std::string_view command) {
  if (why) why->command = std::string(command);
  return false;
}

// Whether a checked reply is whole: its size, or a text ending in a line end.
bool Whole(const std::string& reply, ReplyShape shape) {
  if (shape.size > 0) return reply.size() >= shape.size;
  if (shape.text) return !reply.empty() && (reply.back() == '\n' || reply.back() == '\r');
  return !reply.empty();
}

std::optional<std::string> CheckedReply(Link& link, double waitSeconds, ReplyShape shape,
                                        std::string_view failureText, unsigned long losses,
                                        Failure* why) {
  Clock& clock = link.clock;
  const double window = link.replySeconds > 0 ? link.replySeconds : waitSeconds;
  const double deadline = clock.Now() + window;
  std::string reply;
  double lastByte = clock.Now();
  for (;;) {
    bool lost = false;
    if (const std::string bytes = TakeOfConnection(link.port, losses, lost); !bytes.empty()) {
      reply += bytes;
      lastByte = clock.Now();
    }
    if (lost) {
      // A loss before the reply is confirmed whole (its quiet gap) fails it, with what came
      // before the loss counted; a later connection's bytes are not among them.
      Output(link, reply);
      Fail(why, Fault::kLineLost, std::string(failureText), {}, reply.size(), shape.size);
      return std::nullopt;
    }
    if (Stopped(link)) {
      Output(link, reply);
      Fail(why, Fault::kStopped, std::string(failureText), {}, reply.size(), shape.size);
      return std::nullopt;
    }
    const double now = clock.Now();
    // A whole reply ends after a quiet gap without more; what comes within it is too much.
    const bool whole = Whole(reply, shape);
    if (whole && shape.size > 0 && reply.size() > shape.size) {
      Output(link, reply);
      Fail(why, Fault::kLongAnswer, std::string(failureText), {}, reply.size(), shape.size);
      return std::nullopt;
    }
    if (whole && now - lastByte >= kQuietGapSeconds) return reply;
    if (now >= deadline && !whole) {
      Output(link, reply);
      Fail(why, reply.empty() ? Fault::kNoAnswer : Fault::kShortAnswer, std::string(failureText),
           {}, reply.size(), shape.size);
      return std::nullopt;
    }
    const double until = whole ? lastByte + kQuietGapSeconds : deadline;
    Idle(link, std::min(kLookSeconds, std::max(until - now, 0.0)));
  }
}

}  // namespace

bool WaitForQuietLine(Link& link, Failure* why) {
  if (link.withheld) return Fail(why, Fault::kStillSending, "the board is still sending");
  Clock& clock = link.clock;
  const double start = clock.Now();
  // A byte can be on its way at any time, so the line is watched for a whole gap even when
  // nothing is waiting now. A byte found after a pause counts as arrived at its end: the gap
  // is never shorter than measured.
  const double settled = std::max(link.notQuietBefore, start);
  const double gap = link.quietGap > 0 ? std::max(link.quietGap, link.port.QuietGap()) : 0;
  const unsigned long losses = link.port.LineLosses();
  double lastByte = start;
  for (;;) {
    bool lost = false;
    if (const std::string bytes = TakeOfConnection(link.port, losses, lost); !bytes.empty()) {
      Output(link, bytes);
      lastByte = clock.Now();
    }
    // What came before the loss is board output; nothing of the command goes out.
    if (lost) return Fail(why, Fault::kLineLost, kLostBeforeCommand);
    if (Stopped(link)) return Fail(why, Fault::kStopped, "stopped before the command");
    const double now = clock.Now();
    const double quietAt = std::max(lastByte + gap, settled);
    if (now >= quietAt) return true;
    if (now - start >= link.quietLimit) break;
    Idle(link, std::min(quietAt, start + link.quietLimit) - now);
  }
  return Fail(why, Fault::kStillSending, "the board is still sending");
}

bool WriteCommand(Link& link, std::string_view command, LineEnd lineEnd, Failure* why) {
  if (link.checked) {
    if (const size_t early = link.port.Waiting(); early > 0) {
      Output(link, link.port.Take(early));
      return Fail(why, Fault::kEarlyAnswer, "bytes came before the command", command, early);
    }
  }
  link.port.Write(command);
  if (lineEnd == LineEnd::kCR) link.port.Write("\r");
  return true;
}

std::optional<std::string> TakeReply(Link& link, double waitSeconds, ReplyShape shape,
                                     std::string_view failureText, unsigned long losses,
                                     Failure* why) {
  if (link.checked) return CheckedReply(link, waitSeconds, shape, failureText, losses, why);
  // The wait starts once the whole command is out; the port keeps receiving meanwhile.
  link.clock.Pause(waitSeconds);
  // Exactly what arrived since the command is the reply; later bytes are board output.
  bool lost = false;
  std::string reply = TakeOfConnection(link.port, losses, lost);
  if (reply.empty()) {
    Fail(why, lost ? Fault::kLineLost : Fault::kNoAnswer, std::string(failureText));
    return std::nullopt;
  }
  if (lost) Fail(why, Fault::kLineLost, std::string(failureText), {}, reply.size());
  return reply;
}

std::optional<std::string> Query(Link& link, std::string_view command, LineEnd lineEnd,
                                 double waitSeconds, ReplyShape shape, std::string_view failureText,
                                 Failure* why) {
  if (!WaitForQuietLine(link, why)) return Named(why, command), std::nullopt;
  const unsigned long losses = link.port.LineLosses();
  if (!WriteCommand(link, command, lineEnd, why)) return std::nullopt;
  auto reply = TakeReply(link, waitSeconds, shape, failureText, losses, why);
  if (!reply) Named(why, command);
  return reply;
}

void SendUnread(Link& link, std::string_view command) {
  if (link.withheld) return;
  if (const size_t waiting = link.port.Waiting(); waiting > 0)
    Output(link, link.port.Take(waiting));
  link.port.Write(command);
}

bool Send(Link& link, std::string_view command, Failure* why) {
  if (!WaitForQuietLine(link, why) || !WriteCommand(link, command, LineEnd::kNone, why))
    return Named(why, command);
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
