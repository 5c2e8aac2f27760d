// The command exchange with the board's monitor: send, pause a fixed time, take every byte that
// has arrived; the decoding of words and the writing of numbers into commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "board/exchange.h"

namespace tav {

struct Session;

// The link to the board as the session's commands use it: the echo of a key typed just before
// waited out; for a command key (Session::loop.commandKey) the quiet line too, and nothing sent
// once a command of the key was withheld; board output shown (by distant echo) and logged as the
// terminal loop does.
board::Link SessionLink(Session& s);
// The same with board output shown when `shown` (a command that turned distant echo off for its
// dialog gives it as it was before).
board::Link SessionLink(Session& s, bool shown);
// A failed board operation as the session tells it: the operation's receive error for a missing
// or short answer; for a command withheld because the board kept sending, "The board is still
// sending: ^X not sent" once (Session::loop.commandWithheld).
void ReportBoardFailure(Session& s, const board::Failure& why);

// Handles the board output already waiting (HandleOutputBeforeCommand), sends the command (and
// CR when asked), pauses `waitSeconds`, and returns every byte that arrived since; with nothing
// there prints the failure text as a receive error and returns no reply. A command withheld
// because the board kept sending gives no reply and no receive error (Session::loop.commandWithheld
// tells it apart).
std::optional<std::string> QueryMonitor(Session& s, std::string_view command,
                                        board::LineEnd lineEnd, double waitSeconds,
                                        std::string_view failureText);
// A command without a reply to wait for: the board output already waiting is handled first.
// False when it was withheld because the board kept sending.
bool SendCommand(Session& s, std::string_view command);
// The failure text in 12 on 0 at the cursor, a new line, colour 7 on 0.
void ShowReceiveError(Session& s, std::string_view failureText);

}  // namespace tav
