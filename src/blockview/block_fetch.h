// The 512-byte block fetch shared by the table and graph views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/memory_block.h"

namespace tav {

struct Session;

// One exchange ("U<address>,512.", 1 s); a reply replaces `reply`, no reply leaves it unchanged.
void FetchBlock(Session& s, std::string& reply, std::string_view command);
// FetchBlock for a view: tells whether a whole block of 512 bytes came. When it did, `reply` is
// those 512 bytes and `beyond` what followed them in the reply, which the view hands to the
// terminal's way (HandleBoardOutput) once the screen is back. When it did not, the block counts
// as not received: the receive error is printed (once), the view is not drawn, and `reply`
// holds what came, if anything came.
bool FetchShowableBlock(Session& s, std::string& reply, std::string_view command,
                        std::string& beyond);
// Whether the typed start address can go into a command: any finite one does, in the form its
// number text takes (negative, fractional and "1E+07" ones as they are). One beyond single
// precision is not: a message names the typed text and nothing is sent.
bool StartAddressAccepted(Session& s, float address, std::string_view typed);
// The start of Ctrl-D and Ctrl-G: the board's waiting output, then the address asked on a line
// of its own; nothing when it is refused or the prompt is cancelled with ESC (keyText is then
// empty).
std::optional<float> AskStartAddress(Session& s);
// block.lowHalf := first 256 bytes of block.blockReply, block.highHalf := last 256 (the whole when
// shorter).
void SplitHalves(Session& s);
// Draws the help box again as a view found it (`helpHiddenBefore`, the kHelpHidden flag then,
// shown or hidden) once the view gives the screen back.
void RestoreHelpBox(Session& s, int16_t helpHiddenBefore);
// The start address as the commands and titles write it: single precision, no blanks.
std::string AddressText(float address);

}  // namespace tav
