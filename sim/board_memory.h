// The simulated board's 64 KiB memory and the fixed places in it: the public procedure list, the
// system block, and the test patterns for the block views.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavsim {

// Fixed addresses of the memory map (docs/tavsim.md).
inline constexpr uint16_t kColdStart = 0x0000;     // JP to the monitor's cold start
inline constexpr uint16_t kPubProVector = 100;     // word: address of the public procedure list
inline constexpr uint16_t kTextPattern = 0x0800;   // 256 bytes of text
inline constexpr uint16_t kSinePattern = 0x1000;   // 256 bytes, 128 + 127 sin
inline constexpr uint16_t kRampPattern = 0x1100;   // 256 bytes, 0 to 255
inline constexpr uint16_t kPubProList = 0x2000;    // 29 little-endian entry addresses
inline constexpr uint16_t kFirstRoutine = 0x2100;  // entry 1; each next entry 0x40 further
inline constexpr uint16_t kRoutineSpacing = 0x40;
inline constexpr uint16_t kSystemBlock = 0xFF00;  // 42 words, then 14 bytes
inline constexpr int kPubProEntries = 29;
inline constexpr int kDumpItEntry = 4;
inline constexpr int kWhoWhoEntry = 5;

// The text of the text pattern, repeated to fill its 256 bytes.
inline constexpr const char* kTextPatternLine = "The quick brown fox jumps over the lazy dog. ";

class BoardMemory {
 public:
  // Memory as the board has it after its cold start.
  BoardMemory();

  uint8_t Byte(uint32_t address) const { return bytes_[address & 0xFFFF]; }
  void SetByte(uint32_t address, uint8_t value) { bytes_[address & 0xFFFF] = value; }
  uint16_t Word(uint32_t address) const { return Byte(address) | (Byte(address + 1) << 8); }
  void SetWord(uint32_t address, uint16_t value);
  // `count` bytes from `address` on, wrapping at 65536.
  std::string Read(uint32_t address, uint32_t count) const;

  // The public procedure entry (1 to 29) whose list word is `address`, or 0.
  int EntryAt(uint16_t address) const;

  // Address of system variable i (1-42) and of system byte j (1-14).
  static uint16_t SysVarAddress(int i) { return kSystemBlock + 2 * (i - 1); }
  static uint16_t SysBytAddress(int j) { return kSystemBlock + 84 + (j - 1); }

 private:
  std::array<uint8_t, 65536> bytes_{};
};

}  // namespace tavsim
