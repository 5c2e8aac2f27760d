// The monitor's tables in the session: the public procedure table and the system variables,
// with their fixed names.
#pragma once

#include <array>
#include <cstddef>

#include "board/monitor_tables.h"

namespace tav {

struct Session;

// Reads the word at board address 100 and the list it points to into board.PubPro (start-up
// only); board.PubProRead says how much of it came. A vector reply of other than two bytes is
// a receive error with its size, and no list command goes out.
void FetchPubPro(Session& s);
// The receive error of a command key whose command would take PubPro entry `entry`, which never
// came from the board: "Receive Error: PubPro List: WhoWho not read, ^U not sent".
void ShowUnreadEntry(Session& s, size_t entry);
// Reads the 98-byte system block at 65280 into board.SysVar and board.SysByt.
void FetchSysVars(Session& s);

}  // namespace tav
