// The terminal loop: typed keys to the board (or to their command), board output to the screen
// and the session log.
#pragma once

#include "ports/line_watch.h"
#include "session/board_output.h"

namespace tav {

struct Session;

// Runs until a quit key or a fatal failure unwinds it. Keys have priority over received data;
// every waiting byte is taken in one pass; with nothing to do it blocks, it never spins.
void TerminalLoop(Session& s, LineWatch& watch);
// One typed key: a scroll key runs the history view first (the key that ends it goes on here),
// then its command if it has one (a command key first takes a finished transfer's
// note off row 25), then (unless the command says it stays here) the key to the board and its
// echo in 3 on 0.
void KeyStep(Session& s, LineWatch& watch);

}  // namespace tav
