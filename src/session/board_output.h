// Bytes from the board that are not a command's reply: shown in the terminal area and written
// to the session log, by the terminal loop and before every monitor command alike.
#pragma once

#include <string_view>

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
// Before a monitor command goes out: waits out the echo of a key typed just before, then
// handles every byte waiting as board output, so that only what arrives after the command is
// its reply. `shown` is distant echo as the loop would use it.
void HandleOutputBeforeCommand(Session& s, bool shown);

}  // namespace tav
