// The monitor's command reader and the commands H, U, D, E, M and A.
#include "monitor.h"

#include <algorithm>
#include <cstdio>

namespace tavsim {
namespace {

// Longest number field: ten digits (blanks inside a field are skipped and not counted).
constexpr size_t kMaxDigits = 10;
constexpr size_t kMaxName = 16;
constexpr size_t kMaxArgument = 32;
// Fields of the numeric commands and the byte that ends each field.
struct Shape {
  char letter;
  const char* terminators;  // terminator of field k at position k
};
// A row's length sets how many numbers its command takes: "M" has five terminators and so five
// fields, "E" has one.
constexpr Shape kShapes[] = {{'U', ",."}, {'D', ",."}, {'E', "."}, {'M', ",,,,."}};

const Shape* ShapeOf(char letter) {
  for (const Shape& s : kShapes) {
    if (s.letter == letter) return &s;
  }
  return nullptr;
}

// An empty field gives 0, so "U,." reads as address 0 and count 0. Ten digits reach 9999999999,
// which needs the 64-bit type.
uint64_t FieldValue(const std::string& digits) {
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

}  // namespace

const char* const kDefinedWords =
    "Ver, List, Dump, Fill, Move, Find, Comp, Peek, Poke, Go, \r\n"
    "Load, Save, Baud, Echo, Time, Date, Help, Port, In, Out, \r\n"
    "Bit, Set, Clr, Tst, ADC, DAC, PWM, Freq, Count, Timer, \r\n"
    "Wait, Beep, Led, Key, Disp, Cls, Text, Hex, Dec, Bin, \r\n"
    "Calc, Stack, Regs, Step, Trace, Break, Reset, Warm, Cold, Boot, \r\n";

// Entries in script_ outlive a reset. The number, name and download fields may stay stale, because
// the next command sets them before they are read.
void Monitor::Reset() {
  state_ = State::kIdle;
  text_.clear();
  swallowCr_ = swallowDot_ = false;
}

void Monitor::Feed(uint8_t byte, std::vector<Output>& out) {
  switch (state_) {
    case State::kDownload:
      memory_.SetByte(downloadAddress_++, byte);
      // Run enters this state only with a count above 0; from 0 the unsigned decrement would wrap
      // and the download would hardly end.
      if (--downloadLeft_ == 0) state_ = State::kIdle;
      return;
    case State::kCommand:
      if (FeedCommand(byte, out)) return;
      // Not a command after all: what was held back is echoed, and the byte starts afresh.
      out.push_back({text_, false});
      // The state goes idle first because FeedIdle may open a new command: in "UU4096,512." the
      // second U refutes the first, which is echoed, and then starts the real command.
      state_ = State::kIdle;
      FeedIdle(byte, out);
      return;
    case State::kIdle:
      FeedIdle(byte, out);
      return;
  }
}

void Monitor::FeedIdle(uint8_t byte, std::vector<Output>& out) {
  // Both flags last for one byte, whatever it is: after "H" a "." is dropped, but a CR following
  // that "." is echoed again.
  bool cr = swallowCr_, dot = swallowDot_;
  swallowCr_ = swallowDot_ = false;
  if ((byte == '\r' && cr) || (byte == '.' && dot)) return;
  switch (byte) {
    case 'H':
      out.push_back({kBanner, true});
      swallowCr_ = swallowDot_ = true;
      return;
    case 'U':
    case 'D':
    case 'E':
    case 'M':
    case 'A':
      state_ = State::kCommand;
      text_.assign(1, static_cast<char>(byte));
      numbers_.clear();
      field_.clear();
      name_.clear();
      argument_ = false;
      return;
    case '\r':
      out.push_back({"\r\n", false});
      return;
    default:
      out.push_back({std::string(1, static_cast<char>(byte)), false});
  }
}

// On false the byte has not been added to text_, so Feed can echo text_ and then handle the byte
// without sending it twice.
bool Monitor::FeedCommand(uint8_t byte, std::vector<Output>& out) {
  const char c = static_cast<char>(byte);
  const char letter = text_[0];
  bool finished = false;
  if (letter == 'A') {
    if (!argument_) {
      bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      // A 17th name character fails here and, being no terminator either, turns the whole text
      // into an echo.
      if (nameChar && name_.size() < kMaxName) {
        name_.push_back(c);
      } else if ((c == ',' || c == '.') && !name_.empty()) {
        argument_ = (c == ',');
        finished = (c == '.');
      } else {
        return false;
      }
    } else if (c == '.') {
      finished = true;
    } else if (byte >= 0x20 && byte < 0x7F && field_.size() < kMaxArgument) {
      field_.push_back(c);
    } else {
      return false;
    }
  } else {
    // Never null here: FeedIdle starts a command only with "A", handled above, or a letter listed
    // in kShapes. The index k stays inside the terminators because the last one ends the command.
    const Shape* shape = ShapeOf(letter);
    const size_t k = numbers_.size();
    const char expected = shape->terminators[k];
    const bool last = shape->terminators[k + 1] == '\0';
    // The count of "D" may also end with ",": the data bytes follow either way.
    const bool terminator = c == expected || (letter == 'D' && last && c == ',');
    // An eleventh digit matches no branch below and so refutes the command.
    if (c >= '0' && c <= '9' && field_.size() < kMaxDigits) {
      field_.push_back(c);
    } else if (c == ' ') {
      // Blanks inside a number are skipped, as typed input may hold them.
    } else if (terminator) {
      numbers_.push_back(FieldValue(field_));
      field_.clear();
      finished = last;
    } else {
      return false;
    }
  }
  // Skipped blanks are kept too, for a faithful echo; a scripted reply for "U4096,512." therefore
  // does not match "U4096, 512." as typed.
  text_.push_back(c);
  if (finished) {
    // Set before Run, which may switch to kDownload; setting it afterwards would cancel the
    // download.
    state_ = State::kIdle;
    Run(out);
    // Not set when a download begins: the flag would survive the data bytes and swallow a CR that
    // comes after them.
    if (state_ == State::kIdle) swallowCr_ = true;
  }
  return true;
}

void Monitor::Run(std::vector<Output>& out) {
  // From here on -2 means unscripted, -1 no reply, and 0 or more a length in bytes.
  long scripted = -2;  // no scripted shape
  for (auto it = script_.begin(); it != script_.end(); ++it) {
    if (it->first != text_) continue;
    scripted = it->second;
    // The first match is used up, so repeated entries serve in order; the loop must stop here, as
    // erasing invalidates the iterator.
    script_.erase(it);
    break;
  }
  auto reply = [&](std::string bytes) {
    if (scripted >= 0 && bytes.size() > static_cast<size_t>(scripted)) bytes.resize(scripted);
    if (scripted != -1 && !bytes.empty()) out.push_back({std::move(bytes), true});
  };
  switch (text_[0]) {
    case 'U': {
      // Addresses wrap at 65536; a count beyond the whole memory sends the memory once.
      uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(numbers_[1], 65536));
      // Replaces the clamped count, so the reply can be longer than asked: a script of 600 for
      // "U4096,512." reads 600 bytes, and the cut in reply then changes nothing.
      if (scripted >= 0) count = static_cast<uint32_t>(scripted);
      reply(memory_.Read(numbers_[0] & 0xFFFF, count));
      return;
    }
    case 'D':
      downloadAddress_ = numbers_[0] & 0xFFFF;
      downloadLeft_ = numbers_[1];
      // With a count of 0 no data follows, and the next byte is read as ordinary input.
      if (downloadLeft_ > 0) state_ = State::kDownload;
      return;
    case 'E':
      reply(RunRoutine(numbers_[0] & 0xFFFF));
      return;
    case 'M':
      // The five numbers go to Param0 (a byte) and Param1 to Param4 (words) of the system block.
      memory_.SetByte(BoardMemory::SysBytAddress(4), numbers_[0] & 0xFF);
      // Numbers 1 to 4 land in variables 33 to 36; RunRoutine later takes the dump's start from 33
      // and its length from 34.
      for (int i = 1; i <= 4; ++i) {
        memory_.SetWord(BoardMemory::SysVarAddress(32 + i), numbers_[i] & 0xFFFF);
      }
      return;
    case 'A':
      reply(Extended());
      return;
  }
}

std::string Monitor::RunRoutine(uint16_t address) const {
  switch (memory_.EntryAt(address)) {
    case 0:
      return "no routine at " + std::to_string(address) + "\r\n";
    case kWhoWhoEntry:
      return kWhoWhoText;
    case kDumpItEntry:
      return Dump(memory_.Word(BoardMemory::SysVarAddress(33)),
                  memory_.Word(BoardMemory::SysVarAddress(34)));
    default:
      return "routine at " + std::to_string(address) + " done\r\n";
  }
}

std::string Monitor::Dump(uint32_t start, uint32_t count) const {
  std::string text;
  char piece[8];
  // A count of 20 gives two lines, the second with n = 4; a count of 0 gives an empty text, for
  // which Run sends nothing.
  for (uint32_t line = 0; line < count; line += 16) {
    const uint32_t n = std::min<uint32_t>(16, count - line);
    std::snprintf(piece, sizeof piece, "%04X:", (start + line) & 0xFFFF);
    text += piece;
    std::string ascii;
    for (uint32_t i = 0; i < 16; ++i) {
      if (i < n) {
        uint8_t b = memory_.Byte(start + line + i);
        std::snprintf(piece, sizeof piece, " %02X", b);
        text += piece;
        ascii.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
      } else {
        // As wide as one " XX" cell, so the ASCII column of a short last line stays aligned.
        text += "   ";
      }
    }
    text += "  " + ascii + "\r\n";
  }
  return text;
}

std::string Monitor::Extended() const {
  if (name_ == "Ver") return kVersionText;
  if (name_ == "List") return kDefinedWords;
  return "Ext-A: unknown name " + name_ + "\r\n";
}

}  // namespace tavsim
