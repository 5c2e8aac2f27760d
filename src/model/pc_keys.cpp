// The table of the PC's extended keys and their modifiers, read both ways: from a terminal's
// sequence to the PC key, and from the PC key to the terminal's sequence.
#include "model/pc_keys.h"

#include <array>

namespace tav {
namespace {

// One key: its scan codes alone, with Shift, Ctrl and Alt, and how xterm sends it: the final
// letter of "ESC [ 1 ; m X" or the number of "ESC [ n ; m ~" (the other 0). On the PC Shift
// leaves the cursor keys as they are.
struct PcKey {
  int plain, shift, ctrl, alt;
  char final;
  int tilde;
};

constexpr std::array kPcKeys{
    PcKey{59, 84, 94, 104, 'P', 11},   // F1
    PcKey{60, 85, 95, 105, 'Q', 12},   // F2
    PcKey{61, 86, 96, 106, 'R', 13},   // F3
    PcKey{62, 87, 97, 107, 'S', 14},   // F4
    PcKey{63, 88, 98, 108, 0, 15},     // F5
    PcKey{64, 89, 99, 109, 0, 17},     // F6
    PcKey{65, 90, 100, 110, 0, 18},    // F7
    PcKey{66, 91, 101, 111, 0, 19},    // F8
    PcKey{67, 92, 102, 112, 0, 20},    // F9
    PcKey{68, 93, 103, 113, 0, 21},    // F10
    PcKey{133, 135, 137, 139, 0, 23},  // F11
    PcKey{134, 136, 138, 140, 0, 24},  // F12
    PcKey{71, 71, 119, 151, 'H', 1},   // Home
    PcKey{72, 72, 141, 152, 'A', 0},   // Up
    PcKey{73, 73, 132, 153, 0, 5},     // PgUp
    PcKey{75, 75, 115, 155, 'D', 0},   // Left
    PcKey{77, 77, 116, 157, 'C', 0},   // Right
    PcKey{79, 79, 117, 159, 'F', 4},   // End
    PcKey{80, 80, 145, 160, 'B', 0},   // Down
    PcKey{81, 81, 118, 161, 0, 6},     // PgDn
    PcKey{82, 82, 146, 162, 0, 2},     // Ins
    PcKey{83, 83, 147, 163, 0, 3},     // Del
};

constexpr int kShiftTab = 15;

int WithModifiers(const PcKey& k, int modifiers) {
  const int bits = modifiers > 1 ? modifiers - 1 : 0;
  if (bits & (kAltBit | kMetaBit)) return k.alt;
  if (bits & kCtrlBit) return k.ctrl;
  if (bits & kShiftBit) return k.shift;
  return k.plain;
}

// Scan codes of the letter keys a-z.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// The other keys Alt gives a code for, and their codes.
constexpr std::string_view kAltPunctuation = "-=[];'`\\,./";
constexpr int kAltPunctuationScan[] = {130, 131, 26, 27, 39, 40, 41, 43, 51, 52, 53};

}  // namespace

std::string ExtendedKey(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

int AltScan(unsigned char c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (const size_t i = kAltPunctuation.find(static_cast<char>(c)); i != std::string_view::npos) {
    return kAltPunctuationScan[i];
  }
  return 0;
}

int ScanOfFinal(char final, int modifiers) {
  if (final == 'Z') return kShiftTab;
  for (const PcKey& k : kPcKeys) {
    if (k.final == final) return WithModifiers(k, modifiers);
  }
  return 0;
}

int ScanOfTilde(int n, int modifiers) {
  if (n == 7) n = 1;  // rxvt's Home and End
  if (n == 8) n = 4;
  for (const PcKey& k : kPcKeys) {
    if (k.tilde == n) return WithModifiers(k, modifiers);
  }
  return 0;
}

std::string TerminalSequence(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return {};
  const int scan = static_cast<unsigned char>(key[1]);
  if (scan == kShiftTab) return "\x1b[Z";
  if (scan == 3) return std::string(1, '\0');  // Ctrl-@
  for (const PcKey& k : kPcKeys) {
    int modifiers = 0;
    if (scan == k.plain) {
      modifiers = 1;
    } else if (scan == k.ctrl) {
      modifiers = 1 + kCtrlBit;
    } else if (scan == k.alt) {
      modifiers = 1 + kAltBit;
    } else if (scan == k.shift) {
      modifiers = 1 + kShiftBit;
    } else {
      continue;
    }
    const std::string m = modifiers == 1 ? "" : ";" + std::to_string(modifiers);
    if (k.tilde != 0 && (k.final == 0 || k.final == 'H')) {
      // Home is "ESC [ H" as the cursor keys are; the others with a number use it.
      if (k.final == 'H') return modifiers == 1 ? "\x1b[H" : "\x1b[1" + m + "H";
      return "\x1b[" + std::to_string(k.tilde) + m + "~";
    }
    if (modifiers == 1) return (k.final >= 'P' ? "\x1bO" : "\x1b[") + std::string(1, k.final);
    return "\x1b[1" + m + k.final;
  }
  // Alt and a character: ESC and the character, as a terminal's Meta key sends it.
  for (int c = 1; c < 128; ++c) {
    if (c >= 'A' && c <= 'Z') continue;  // the lower-case letter stands for the key
    if (AltScan(static_cast<unsigned char>(c)) == scan) return "\x1b" + std::string(1, char(c));
  }
  return {};
}

}  // namespace tav
