// The PC keyboard's extended keys with their modifiers: F1-F12, the cursor keys, Home, End,
// PgUp, PgDn, Ins and Del, each with the scan code the PC gives alone and with Shift, Ctrl or
// Alt; and the same keys as a VT100/xterm terminal sends them.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// The modifiers of a key as xterm counts them: its parameter is 1 + these bits.
enum KeyModifier : int { kShiftBit = 1, kAltBit = 2, kCtrlBit = 4, kMetaBit = 8 };

// An extended key: 0 and the scan code.
std::string ExtendedKey(int scan);

// The PC key of the xterm sequence "ESC [ 1 ; m final" or "ESC O final" (final one of A-D, F, H,
// P-S) or "ESC [ n ; m ~" (`tilde` n), with modifier parameter `modifiers` (1: none); 0 where
// the PC has no such key. Alt counts before Ctrl and Ctrl before Shift, as on the PC; Meta is
// Alt.
int ScanOfFinal(char final, int modifiers);
int ScanOfTilde(int n, int modifiers);

// The bytes a VT100/xterm terminal sends for the PC's extended key `key` (0 and a scan code):
// the cursor and function keys with their modifiers, Shift-Tab, Alt and a letter or digit as
// ESC and that character; empty for a key it has no sequence for.
std::string TerminalSequence(std::string_view key);

// The scan code of Alt and the character `c` on the PC (letters, digits, - = [ ] ; ' ` \ , . /),
// or 0.
int AltScan(unsigned char c);

}  // namespace tav
