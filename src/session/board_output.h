// Bytes from the board that are not a command's reply: shown in the terminal area and written
// to the session log, by the terminal loop and before every monitor command alike.
#pragma once

#include <string_view>

#include "board/exchange.h"

namespace tav {

struct Session;

// How long after a typed key went to the board a command waits for the key's echo, so that the
// echo is board output and not the first bytes of the command's reply.
inline constexpr double kEchoSettleSeconds = 0.3;

// Received bytes in 7 on 0: CR starts a new line, LF shows nothing, every other byte its glyph.
void ShowReceivedText(Session& s, std::string_view chunk);
// Writes received bytes to the session log when it is open; the first write the log refuses
// closes it and says so in the terminal area.
void LogReceivedChunk(Session& s, std::string_view chunk);
// Board output: shown when `shown`, written to the session log when it is open.
void HandleBoardOutput(Session& s, std::string_view chunk, bool shown);
// Every byte waiting now, handled as board output without waiting for more (before a prompt).
void HandleWaitingOutput(Session& s, bool shown);
// Before a monitor command goes out, so that only what arrives after the command is its reply.
// Outside a command key (start-up): waits out the echo of a key typed just before, then handles
// what is waiting as board output. For a command key (Session::loop.commandKey): also waits until
// the line has been quiet for board::kQuietGapSeconds, at most board::kQuietLimitSeconds, handling
// everything
// that arrives meanwhile as board output; when the board never goes quiet, says "The board is
// still sending: ^X not sent", sets Session::loop.commandWithheld and gives false: the command must
// not be sent. Gives false at once once a command of the key has been withheld. `shown` is
// distant echo as the loop would use it.
[[nodiscard]] bool HandleOutputBeforeCommand(Session& s, bool shown);
// The session's rules before a command on its link to the board (see HandleOutputBeforeCommand).
void SetCommandRules(Session& s, board::Link& link);
// A command of the key not sent because the board kept sending: says so once and withholds the
// key's further commands.
void WithholdCommand(Session& s);
// The quiet line before a command, as HandleOutputBeforeCommand waits for it, without a word
// when it fails (`why` says why: the board still sending, or the line lost); the command's
// screen may come first, and WithholdCommand after it.
[[nodiscard]] bool WaitBeforeCommand(Session& s, bool shown, board::Failure* why);

}  // namespace tav
