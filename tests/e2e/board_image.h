// tavsim's board memory at the cold start, worked out from its documented memory map (not from
// its code), and the text of the board's DumpIt routine, for tests that check what came through.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace tav::e2e {

// Addresses 0 to 65279; the system block from 65280 on is left out (every "M" changes it).
inline std::string BoardMemoryAtStart() {
  std::string m(65280, '\0');
  auto set = [&m](int address, std::initializer_list<int> bytes) {
    for (int b : bytes) m[static_cast<size_t>(address++)] = static_cast<char>(b);
  };
  set(0, {0xC3, 0x00, 0x21});  // JP 2100h
  set(100, {0x00, 0x20});      // the public procedure list's address
  set(102, {0xED, 0x45});      // RETN
  const std::string line = "The quick brown fox jumps over the lazy dog. ";
  for (int k = 0; k < 256; ++k) {
    m[static_cast<size_t>(2048 + k)] = line[static_cast<size_t>(k) % line.size()];
    m[static_cast<size_t>(4096 + k)] =
        static_cast<char>(std::lround(128.0 + 127.0 * std::sin(2.0 * M_PI * k / 256.0)));
    m[static_cast<size_t>(4352 + k)] = static_cast<char>(k);
  }
  for (int i = 1; i <= 29; ++i) {
    const int routine = 8448 + 64 * (i - 1);
    set(8192 + 2 * (i - 1), {routine & 0xFF, routine >> 8});
    set(routine, {0xC9});  // RET
  }
  return m;
}

// DumpIt's text for `bytes` shown from `address` on: 16 bytes a line, the address in four hex
// digits and ":", each byte as a blank and two hex digits, two blanks, the bytes as ASCII, CR LF.
inline std::string DumpText(int address, const std::string& bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    char head[8];
    std::snprintf(head, sizeof head, "%04X:", (address + static_cast<int>(at)) & 0xFFFF);
    std::string hex = head, ascii;
    for (size_t i = at; i < at + 16; ++i) {
      if (i >= bytes.size()) {
        hex += "   ";
        continue;
      }
      const auto b = static_cast<unsigned char>(bytes[i]);
      char cell[4];
      std::snprintf(cell, sizeof cell, " %02X", b);
      hex += cell;
      ascii += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
    }
    out += hex + "  " + ascii + "\r\n";
  }
  return out;
}

}  // namespace tav::e2e
