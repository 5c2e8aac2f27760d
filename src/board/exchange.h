// The command exchange with the board's monitor: the quiet line before a command, send, take the
// reply (within the operation's fixed wait, or checked and ended as soon as it is whole); the
// word and number forms of the commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"

namespace tav::board {

enum class LineEnd { kNone, kCR };

// What a whole reply is, for a checked link: `size` bytes, or a text ended by CR or LF.
struct ReplyShape {
  size_t size = 0;
  bool text = false;
};

// The failure text of a line lost while it was watched for quiet: the command did not go out.
inline constexpr const char* kLostBeforeCommand = "the line was lost before the command went out";

// Watches the line until it has been quiet for Link::quietGap, or the port's own longer gap
// (SerialPort::QuietGap), and Link::notQuietBefore has passed, handing everything that arrives
// meanwhile to the link's output. False (kStillSending) when the board never goes quiet within
// Link::quietLimit, or a command was withheld already: the command must not go out; kStopped
// when Link::stop ended the wait; kLineLost (kLostBeforeCommand) when the line was lost
// meanwhile, what came before the loss handed on first.
bool WaitForQuietLine(Link& link, Failure* why);

// Writes the command (and CR when asked). On a checked link bytes that came after the quiet
// line are no reply to it: they go to the output and the command is not written (kEarlyAnswer).
bool WriteCommand(Link& link, std::string_view command, LineEnd lineEnd, Failure* why);

// Takes the reply to a command that went out (`losses` is LineLosses() from before it).
// Unchecked: pauses `waitSeconds` and returns every byte that arrived; nothing there is no
// reply (kNoAnswer with `failureText`). Checked: see Link::checked; the wait is
// Link::replySeconds when set. A line lost meanwhile: unchecked, what came before the loss is the
// reply, `why` saying kLineLost; checked, the exchange fails (kLineLost) with what came before
// the loss counted. Bytes of a later connection never count; nothing there is kLineLost.
std::optional<std::string> TakeReply(Link& link, double waitSeconds, ReplyShape shape,
                                     std::string_view failureText, unsigned long losses,
                                     Failure* why);

// WaitForQuietLine, WriteCommand, TakeReply; a failure names the command.
std::optional<std::string> Query(Link& link, std::string_view command, LineEnd lineEnd,
                                 double waitSeconds, ReplyShape shape, std::string_view failureText,
                                 Failure* why);

// WaitForQuietLine, then the command without a reply to wait for. False when it was withheld.
bool Send(Link& link, std::string_view command, Failure* why);
// A command whose answer nobody reads: what is waiting goes the link's output way, and the
// command goes out at once, never waiting for a quiet line (unless one was withheld already).
void SendUnread(Link& link, std::string_view command);

// First byte + 256 x last byte of a field of one or two bytes (0 for an empty one).
uint16_t DecodeWord(std::string_view field);
// Decimal digits of the value, no sign, blanks or leading zeros.
std::string DecimalDigits(uint16_t value);

}  // namespace tav::board
