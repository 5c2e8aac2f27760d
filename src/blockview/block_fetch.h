// The 512-byte block fetch shared by the table and graph views.
#pragma once

#include <string>
#include <string_view>

namespace tav {

struct Session;

// One exchange ("U<address>,512.", 1 s); a reply replaces `reply`, no reply leaves it unchanged.
void FetchBlock(Session& s, std::string& reply, std::string_view command);
// FetchBlock for a view: tells whether `reply` now holds the 256 bytes each half needs. When it
// does not, the block counts as not received: the receive error is printed (once) and the view
// is not drawn.
bool FetchShowableBlock(Session& s, std::string& reply, std::string_view command);
// Smallest and largest byte value at positions 1-256 of a half.
int BlockMinimum(std::string_view half);
int BlockMaximum(std::string_view half);
// lowHalf := first 256 bytes of blockReply, highHalf := last 256 (the whole when shorter).
void SplitHalves(Session& s);
// The start address as the commands and titles write it: single precision, no blanks.
std::string AddressText(float address);

}  // namespace tav
