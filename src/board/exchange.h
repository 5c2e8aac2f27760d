// The command exchange with the board's monitor: the quiet line before a command, send, pause a
// fixed time, take every byte that has arrived; the word and number forms of the commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_line.h"

namespace tav::board {

enum class LineEnd { kNone, kCR };

// The line counts as quiet after this long without a byte (USB adapters deliver every 16 ms,
// network servers hold bytes up to 20 ms); the wait for that lasts at most kQuietLimitSeconds.
inline constexpr double kQuietGapSeconds = 0.03;
inline constexpr double kQuietLimitSeconds = 2.0;

// The failure text of a line lost while it was watched for quiet: the command did not go out.
inline constexpr const char* kLostBeforeCommand = "the line was lost before the command went out";

// The gap that counts as quiet on this line: kQuietGapSeconds, or the port's longer one.
double QuietGapOf(const SerialPort& port);

// Watches the line until it has been quiet for QuietGapOf (and Line::notQuietBefore has passed),
// handing everything that arrives meanwhile to the line's output. False (kStillSending) when the
// board never goes quiet within kQuietLimitSeconds: the command must not go out; false
// (kLineLost) when the line is lost meanwhile, what came before the loss handed on first.
bool WaitForQuietLine(Line& line, Failure* why);

// Sends the command (and CR when asked), pauses `waitSeconds` once it is all out, and returns
// every byte that arrived since; bytes that were already waiting are the reply's first bytes.
// With nothing there: no reply, kNoAnswer with `failureText`. A line lost meanwhile: the bytes
// that came before the loss are the reply (a whole one serves its command); `why` says kLineLost
// all the same, and with nothing there is no reply. Bytes of a later connection never count.
std::optional<std::string> Exchange(Line& line, std::string_view command, LineEnd lineEnd,
                                    double waitSeconds, std::string_view failureText, Failure* why);

// What goes before every command: Line::beforeCommand when set, else WaitForQuietLine. False
// (kStillSending) withholds the command.
bool BeforeCommand(Line& line, Failure* why);

// BeforeCommand, then Exchange.
std::optional<std::string> Query(Line& line, std::string_view command, LineEnd lineEnd,
                                 double waitSeconds, std::string_view failureText, Failure* why);

// BeforeCommand, then the command without a reply to wait for. False when it was withheld.
bool Send(Line& line, std::string_view command, Failure* why);
// A command whose answer nobody reads: what is waiting goes the line's output way, and the
// command goes out at once, never waiting for a quiet line.
void SendUnread(Line& line, std::string_view command);

// First byte + 256 x last byte of a field of one or two bytes (0 for an empty one).
uint16_t DecodeWord(std::string_view field);
// Decimal digits of the value, no sign, blanks or leading zeros.
std::string DecimalDigits(uint16_t value);

}  // namespace tav::board
