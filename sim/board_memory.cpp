// The cold-start contents of the simulated board's memory.
#include "board_memory.h"

#include <cmath>
#include <cstring>

namespace tavsim {
namespace {

// The 42 system variables after the cold start, in block order (docs/tavsim.md).
constexpr uint16_t kSysVars[42] = {
    10240, 1,     102,   10304,  // MCFAdr IMode1 NMIVec ILoopV
    32768, 0,     32768, 0,      // CTaddr CTbyte CTpntr CTcntr
    8448,  0,     8448,  0,      // CEaddr CEbyte CEpntr CEcntr
    32768, 0,     32768, 0,      // CDaddr CDbyte CDpntr CEcntr
    4096,  0,     4096,  512,    // CUaddr CUbyte CUpntr CUcntr
    65364, 1,     65364, 0,      // CHaddr CHbyte CHpntr CHcntr
    65344, 5,     65344, 0,      // CMaddr CMbyte CMpntr CMcntr
    10496, 0,     10496, 0,      // CAaddr CAbyte CApntr CAcntr
    0,     0,     0,     0,      // Param1 Param2 Param3 Param4
    48,    65024, 0,             // HexChr IQRSP  IMode0
    0,     0,     0,             // spare1 spare2 spare3
};

// The 14 system bytes: Prompt '>', CurCmd 'H', OldCmd 'U', Param0, MonMod, CmdNbr, IQRSDC, spares.
constexpr uint8_t kSysBytes[14] = {0x3E, 0x48, 0x55, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

BoardMemory::BoardMemory() {
  // Cold start: JP 2100h, the first routine.
  bytes_[kColdStart] = 0xC3;
  SetWord(kColdStart + 1, kFirstRoutine);
  // The NMI vector at 0066h returns at once (RETN).
  bytes_[0x66] = 0xED;
  bytes_[0x67] = 0x45;
  SetWord(kPubProVector, kPubProList);

  const size_t lineLength = std::strlen(kTextPatternLine);
  for (int k = 0; k < 256; ++k) {
    bytes_[kTextPattern + k] = static_cast<uint8_t>(kTextPatternLine[k % lineLength]);
    double s = std::sin(2.0 * M_PI * k / 256.0);
    bytes_[kSinePattern + k] = static_cast<uint8_t>(std::lround(128.0 + 127.0 * s));
    bytes_[kRampPattern + k] = static_cast<uint8_t>(k);
  }

  for (int i = 1; i <= kPubProEntries; ++i) {
    uint16_t routine = kFirstRoutine + (i - 1) * kRoutineSpacing;
    SetWord(kPubProList + 2 * (i - 1), routine);
    bytes_[routine] = 0xC9;  // RET: the simulator runs the routines itself
  }

  for (int i = 1; i <= 42; ++i) SetWord(SysVarAddress(i), kSysVars[i - 1]);
  for (int j = 1; j <= 14; ++j) bytes_[SysBytAddress(j)] = kSysBytes[j - 1];
}

void BoardMemory::SetWord(uint32_t address, uint16_t value) {
  SetByte(address, value & 0xFF);
  SetByte(address + 1, value >> 8);
}

std::string BoardMemory::Read(uint32_t address, uint32_t count) const {
  std::string out(count, '\0');
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<char>(Byte(address + i));
  return out;
}

int BoardMemory::EntryAt(uint16_t address) const {
  uint16_t list = Word(kPubProVector);
  for (int i = 1; i <= kPubProEntries; ++i) {
    if (Word(list + 2 * (i - 1)) == address) return i;
  }
  return 0;
}

}  // namespace tavsim
