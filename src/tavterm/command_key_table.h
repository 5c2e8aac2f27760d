// The program's command keys: one row each (code, help label, handler) in the help box's order.
// The session holds the table: the terminal loop's dispatch runs a row's handler, the help box
// lists the labels.
#pragma once

#include "session/command_keys.h"

namespace tav {

extern const CommandKeys kCommandKeys;

}  // namespace tav
