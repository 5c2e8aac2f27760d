// The monitor's tables in the session: the public procedure table and the system variables,
// with their fixed names.
#pragma once

#include <array>

namespace tav {

struct Session;

// Six characters each; index 0 is "PubPro".
extern const std::array<const char*, 30> pubProNames;
// Index 1-56 (index 0 unused): 1-42 name SysVar entries, 43-56 SysByt entries.
extern const std::array<const char*, 57> sysNames;

// Reads the word at board address 100 and the list it points to into board.PubPro (start-up only).
void FetchPubPro(Session& s);
// Reads the 98-byte system block at 65280 into board.SysVar and board.SysByt.
void FetchSysVars(Session& s);

}  // namespace tav
