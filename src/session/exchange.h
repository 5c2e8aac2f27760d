// The command exchange with the board's monitor: send, pause a fixed time, take every byte that
// has arrived; the decoding of words and the writing of numbers into commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav {

struct Session;

enum class LineEnd { kNone, kCR };

// Handles the board output already waiting (HandleOutputBeforeCommand), sends the command (and
// CR when asked), pauses `waitSeconds`, and returns every byte that arrived since; with nothing
// there prints the failure text as a receive error and returns no reply. A command withheld
// because the board kept sending gives no reply and no receive error (Session::loop.commandWithheld
// tells it apart).
std::optional<std::string> QueryMonitor(Session& s, std::string_view command, LineEnd lineEnd,
                                        double waitSeconds, std::string_view failureText);
// A command without a reply to wait for: the board output already waiting is handled first.
// False when it was withheld because the board kept sending.
bool SendCommand(Session& s, std::string_view command);
// First byte + 256 x last byte of a field of one or two bytes.
uint16_t DecodeWord(std::string_view field);
// Decimal digits of the value, no sign, blanks or leading zeros.
std::string DecimalDigits(uint16_t value);
// The failure text in 12 on 0 at the cursor, a new line, colour 7 on 0.
void ShowReceiveError(Session& s, std::string_view failureText);

}  // namespace tav
