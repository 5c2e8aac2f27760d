// The keys that go to the board without a command: an ordinary key as the key map writes it,
// a paste as text, and the key after the prefix key.
#pragma once

#include <string>
#include <string_view>

#include "ports/line_watch.h"
#include "session/command_keys.h"

namespace tav {

struct Session;

// Returns the command row `key` runs in the session's key map, or nullptr: in the terminal's map F1
// is the help key and Backspace, ESC and Enter are keys for the board.
const CommandKey* CommandOf(const Session& s, const std::string& key);

// Sends `key` (no command key) to the board as the map writes it and echoes it when local echo
// is on: Enter as a new line, in the terminal's map Backspace as a step back and the cursor
// and function keys not at all.
void SendKey(Session& s, const std::string& key);

// Sends a paste to the board a line at a time, each line end a CR; echoes each line as typed
// text, hands the line back to the reception thread through `watch` while the next goes out, and
// shows the board's output before the next line. A paste never runs a command.
void SendPaste(Session& s, std::string_view text, LineWatch& watch);

// Reads the key after the prefix key and sends it to the board as the map's ordinary key,
// whatever it is bound to (a paste as a paste; a scroll key sends nothing).
void SendPrefixed(Session& s, LineWatch& watch);

}  // namespace tav
