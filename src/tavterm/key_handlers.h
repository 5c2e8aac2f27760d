// The handler of each command key: the dispatch of the terminal loop, bound to the rows of the
// command-key table (session/command_keys.h) in their order.
#pragma once

#include "session/command_keys.h"

namespace tav {

struct Session;

// Handles the key; tells whether the key then goes to the board (and its local echo).
using KeyHandler = bool (*)(Session&);

KeyHandler HandlerOf(const CommandKey& key);

}  // namespace tav
