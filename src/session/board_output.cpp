// Board output outside a reply, for the terminal loop and the monitor commands, and its way into
// the session log.
#include "session/board_output.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "board/exchange.h"
#include "model/colours.h"
#include "session/monitor_exchange.h"
#include "session/session.h"
#include "session/status_line.h"

namespace tav {

void ShowReceivedText(Session& s, std::string_view chunk) {
  TextScreen& t = s.screen;
  t.SetColour(kLightGray, kBlack);
  // However many lines the chunk holds, the terminal area's rows move once.
  t.GatherScrolls();
  while (!chunk.empty()) {
    // A plain loop: string_view::find_first_of looks up every byte in the set by a call.
    size_t run = 0;
    while (run < chunk.size() && chunk[run] != '\r' && chunk[run] != '\n') ++run;
    t.PutBytes(chunk.substr(0, run));
    if (run == chunk.size()) break;
    if (chunk[run] == '\r') t.NewLine();
    chunk.remove_prefix(run + 1);
  }
  t.ApplyScrolls();
}

void HandleBoardOutput(Session& s, std::string_view chunk, bool shown) {
  if (chunk.empty()) return;
  if (shown) ShowReceivedText(s, chunk);
  LogReceivedChunk(s, chunk);
}

void LogReceivedChunk(Session& s, std::string_view chunk) {
  if (!s.on(kLogOpen) || chunk.empty()) return;
  if (s.io.files.Write(kLogChannel, chunk)) return;
  // The first write the log refuses closes it, so that the board's further output does not raise
  // one bar after another; what the log holds is told where the bar was.
  const int64_t held = s.io.files.Length(kLogChannel);
  const std::string name = s.logFileName;
  s.io.files.Close(kLogChannel);
  s.flag(kLogOpen) = 0;
  s.logFileName.clear();
  DrawStatusLine(s, s.transferFileName);
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print("Log closed after a failed write: " + name + " holds " + std::to_string(held) +
                 " bytes");
  s.screen.SetColour(kLightGray, kBlack);
  s.screen.NewLine();
}

void HandleWaitingOutput(Session& s, bool shown) {
  if (const size_t waiting = s.io.port.Waiting(); waiting > 0) {
    HandleBoardOutput(s, s.io.port.Take(waiting), shown);
  }
}

namespace {

// When the echo of the last typed key has had its time (Clock::Now).
double EchoSettledAt(const Session& s, double now) {
  const double sinceKey = now - s.loop.keySentAt;
  return sinceKey >= 0 && sinceKey < kEchoSettleSeconds ? s.loop.keySentAt + kEchoSettleSeconds
                                                        : now;
}

}  // namespace

void WithholdCommand(Session& s) {
  if (s.loop.commandWithheld) return;
  s.loop.commandWithheld = true;
  TextScreen& t = s.screen;
  if (t.Col() != 1) t.NewLine();
  t.SetColour(kLightRed, kBlack);
  t.Print("The board is still sending: " + s.loop.commandKey + " not sent");
  t.NewLine();
  t.SetColour(kLightGray, kBlack);
}

void SetCommandRules(Session& s, board::Link& link) {
  // Outside a command key (start-up) only the echo is waited out; a command key waits for the
  // quiet line, the key's echo included.
  link.notQuietBefore = EchoSettledAt(s, s.io.clock.Now());
  link.quietGap = s.loop.commandKey.empty() ? 0.0 : board::kQuietGapSeconds;
  link.withheld = s.loop.commandWithheld;
}

bool WaitBeforeCommand(Session& s, bool shown, board::Failure* why) {
  board::Link link = SessionLink(s, shown);
  return board::WaitForQuietLine(link, why);
}

bool HandleOutputBeforeCommand(Session& s, bool shown) {
  if (s.loop.commandWithheld) return false;
  board::Failure why;
  if (WaitBeforeCommand(s, shown, &why)) return true;
  // A line lost meanwhile withholds the command too; its bar tells it.
  if (why.fault == board::Fault::kStillSending) {
    WithholdCommand(s);
  } else {
    s.loop.commandWithheld = true;
  }
  return false;
}

}  // namespace tav
