// The monitor's tables: the public procedure table (the word at 100 and the list it points to)
// and the system variables (the 98-byte system block at 65280), with their fixed names, fetched
// and decoded.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "board/board_link.h"

namespace tav::board {

using PubProTable = std::array<uint16_t, 30>;  // index 0 the list's address, 1-29 its entries
using SysVarTable = std::array<uint16_t, 43>;  // index 0 the block's address, 1-42 its words
using SysBytTable = std::array<uint8_t, 15>;   // index 1-14

inline constexpr const char* kPubProVectorFailure = "Receive Error: Vector to PubPro";
inline constexpr const char* kPubProListFailure = "Receive Error: PubPro List";
inline constexpr const char* kSysVarsFailure = "Receive Error: SysVars & SysByts";
inline constexpr size_t kPubProListLength = 52;
inline constexpr uint16_t kSystemBlock = 65280;
inline constexpr size_t kSysWords = 42;
inline constexpr size_t kSysBytes = 14;
inline constexpr size_t kSystemBlockLength = 2 * kSysWords + kSysBytes;  // 98

// Six characters each; index 0 is "PubPro".
extern const std::array<const char*, 30> pubProNames;
// Index 1-56 (index 0 unused): 1-42 name SysVar entries, 43-56 SysByt entries.
extern const std::array<const char*, 57> sysNames;

// "U100,2." and "U<vector>,52.", each followed by CR, 0.2 s each (checked: until their 2 and 52
// bytes). The vector's reply sets entry 0 when it is exactly the two bytes of the word; any other
// reply sends no list command (kShortAnswer or kLongAnswer, entry 0 unchanged). The list's reply
// sets the entries it covers; fewer than 52 bytes is kShortAnswer. `entriesRead` is raised to the
// count of entries from 0 on that came from the board (1 for the vector, 27 for a whole list);
// a command built from an entry at or past it would take an address the board never gave. False
// with the failure when a reply is missing or short.
bool FetchPubPro(Link& link, PubProTable& table, size_t& entriesRead, Failure* why);
// The entries a reply of the list covers: half its length, .5 going to the even count, at most
// 29; an odd last field is its one byte. Gives the count set.
size_t DecodePubProList(std::string_view reply, PubProTable& table);

// "U65280,98.", 0.5 s (checked: until its 98 bytes). A reply of fewer than 98 bytes counts as not
// received (kShortAnswer) and leaves the tables as they were.
bool FetchSysVars(Link& link, SysVarTable& vars, SysBytTable& bytes, Failure* why);
bool DecodeSysVars(std::string_view reply, SysVarTable& vars, SysBytTable& bytes);

}  // namespace tav::board
