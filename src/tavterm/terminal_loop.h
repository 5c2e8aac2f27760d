// The terminal loop: typed keys to the board (or to their command), board output to the screen
// and the session log.
#pragma once

#include "ports/line_watch.h"
#include "session/board_output.h"

namespace tav {

struct Session;

// Runs until a quit key or a fatal failure unwinds it. Keys have priority over received data;
// every waiting byte is taken in one pass; with nothing to do it blocks, it never spins. It holds
// the line between frames through `watch` (its port's).
void TerminalLoop(Session& s, LineWatch& watch);
// Handles one typed key: runs the history view first for a scroll key (the key that ends it goes
// on here), then the key's command if it has one (a command key first takes a finished
// transfer's note off row 25), then (unless the command keeps the key) sends the key to the board
// and echoes it in 3 on 0. Before a view or a command it hands the line back through `watch`.
void KeyStep(Session& s, LineWatch& watch);

}  // namespace tav
