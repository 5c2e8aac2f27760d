// The simulated TAV-BIOS monitor: reads the command language byte by byte, echoes what is not a
// command, and answers the commands from the board memory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board_memory.h"

namespace tavsim {

// The monitor's fixed texts (docs/tavsim.md).
inline constexpr const char* kBanner = "TAV-BIOS 2.0 ready\r\n";
inline constexpr const char* kWhoWhoText = "TAV-BIOS V2.0 (tavsim)\r\n";
inline constexpr const char* kVersionText = "TAV-BIOS Ext-A V2.03 (tavsim)\r\n";
extern const char* const kDefinedWords;

// A piece of output: either the echo of received bytes or the reply of a command.
struct Output {
  std::string bytes;
  bool reply = false;
};

class Monitor {
 public:
  explicit Monitor(BoardMemory& memory) : memory_(memory) {}

  // Takes one received byte; what the monitor sends back is appended to `out`.
  void Feed(uint8_t byte, std::vector<Output>& out);
  // Forgets a half-read command or download (the other end went away).
  void Reset();
  // The next reply to the command text `command` (letter to terminator, e.g. "U4096,512.") is
  // `length` bytes (-1: none at all). A "U" reply of more bytes than asked goes on with the
  // memory that follows; any other reply is only ever cut. Entries for one command are used one
  // per command, in the order given.
  void Script(std::string command, long length) {
    script_.emplace_back(std::move(command), length);
  }

 private:
  enum class State { kIdle, kCommand, kDownload };

  // Handles `byte` inside a command being read; false when it shows this is no command.
  bool FeedCommand(uint8_t byte, std::vector<Output>& out);
  void FeedIdle(uint8_t byte, std::vector<Output>& out);
  void Run(std::vector<Output>& out);
  std::string RunRoutine(uint16_t address) const;
  std::string Dump(uint32_t start, uint32_t count) const;
  std::string Extended() const;

  BoardMemory& memory_;
  State state_ = State::kIdle;
  std::string text_;               // the command read so far, from its letter on
  std::vector<uint64_t> numbers_;  // finished number fields
  std::string field_;              // the field being read (digits; for "A" the name or argument)
  std::string name_;               // "A": the extended command's name
  bool argument_ = false;          // "A": the argument after "," is being read
  uint32_t downloadAddress_ = 0;
  uint64_t downloadLeft_ = 0;
  // After a command a CR is not echoed (and after "H" a "." neither).
  bool swallowCr_ = false;
  bool swallowDot_ = false;
  std::vector<std::pair<std::string, long>> script_;  // entries still to be used
};

}  // namespace tavsim
