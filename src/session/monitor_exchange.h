// The command exchange with the board's monitor: send, pause a fixed time, take every byte that
// has arrived; the decoding of words and the writing of numbers into commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_line.h"
#include "board/exchange.h"

namespace tav {

struct Session;

using LineEnd = board::LineEnd;
using board::DecimalDigits;
using board::DecodeWord;

// The board's line as the session's commands use it: before each command the session's own
// rules (HandleOutputBeforeCommand, distant echo deciding what is shown), board output shown
// and logged as the terminal loop does.
board::Line SessionLine(Session& s);
// A failed board operation as the session tells it: the operation's receive error for a missing
// or short answer; nothing for a withheld command, whose message is on the screen already.
void ReportBoardFailure(Session& s, const board::Failure& why);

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
// The failure text in 12 on 0 at the cursor, a new line, colour 7 on 0.
void ShowReceiveError(Session& s, std::string_view failureText);

}  // namespace tav
