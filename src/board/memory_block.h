// The 512-byte block of the table and graph views: its command, the fetch, the halves and their
// smallest and largest byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"

namespace tav::board {

inline constexpr const char* kBlockFailure = "Receive Error: Display Table/Graph";
inline constexpr size_t kHalfLength = 256;
inline constexpr size_t kBlockLength = 2 * kHalfLength;
inline constexpr double kBlockWaitSeconds = 1.0;

// "U<address text>,512."
std::string BlockCommand(std::string_view addressText);

// The whole reply to the block command (1 s, or checked: its 512 bytes), however long; no reply
// with kNoAnswer.
std::optional<std::string> FetchBlockReply(Link& link, std::string_view addressText, Failure* why);

// A reply split into the 512 bytes of the block and what followed them. False (kShortAnswer)
// when fewer than 512 came: the block counts as not received.
bool WholeBlock(std::string_view reply, std::string_view command, std::string& block,
                std::string& beyond, Failure* why);

// The first 256 bytes and the last 256 (the whole when shorter).
std::string LowHalf(std::string_view block);
std::string HighHalf(std::string_view block);
// Smallest and largest byte value at positions 1-256 of a half.
int BlockMinimum(std::string_view half);
int BlockMaximum(std::string_view half);

}  // namespace tav::board
