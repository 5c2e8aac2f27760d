// Fuzz target: any block reply split into halves, their smallest and largest byte, and the table
// screen of each half under any start address.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "blockview/block_fetch.h"
#include "blockview/commands.h"
#include "fuzz_rig.h"

namespace {

using tav::fuzz::Check;

// Finds the smallest and largest byte again by its own search and compares them with BlockMinimum
// and BlockMaximum. Only the first 256 bytes count; an empty half is held to the 0-255 range
// alone.
void CheckExtremes(std::string_view half) {
  const std::string_view held = half.substr(0, 256);
  const int least = tav::board::BlockMinimum(half), most = tav::board::BlockMaximum(half);
  Check(least >= 0 && least <= 255 && most >= 0 && most <= 255, "extremes are byte values");
  // For an empty range minmax_element gives the end iterator, which must not be dereferenced.
  if (held.empty()) return;
  // Where plain char is signed, byte 0x80 would be -128 and sort below 0, so the order is taken on
  // unsigned values.
  const auto [lo, hi] = std::minmax_element(held.begin(), held.end(), [](char a, char b) {
    return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
  });
  Check(least == static_cast<unsigned char>(*lo) && most == static_cast<unsigned char>(*hi),
        "extremes of positions 1-256");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tav::fuzz::ReplyRig r(in);
  tav::Session& s = r.rig.s;
  const float address = in.ConsumeFloatingPoint<float>();
  s.block.blockReply = in.ConsumeRandomLengthString(1024);

  tav::SplitHalves(s);
  // A reply under 512 bytes makes the halves overlap: 300 bytes give n = 256, with the halves at
  // offsets 0-255 and 44-299. With 100 bytes both halves are the whole reply.
  const size_t n = std::min<size_t>(s.block.blockReply.size(), 256);
  Check(s.block.lowHalf.size() == n && s.block.highHalf.size() == n,
        "each half is 256 bytes or the whole");
  Check(s.block.blockReply.starts_with(s.block.lowHalf) &&
            s.block.blockReply.ends_with(s.block.highHalf),
        "low half first, high half last");
  CheckExtremes(s.block.lowHalf);
  CheckExtremes(s.block.highHalf);

  const std::string addressText = tav::AddressText(address);
  Check(addressText.find(' ') == std::string::npos, "the address text has no blanks");
  s.screen.SetWindow(1, 24);
  for (const std::string* half : {&s.block.lowHalf, &s.block.highHalf}) {
    tav::ShowTable(s, addressText, *half);
    tav::fuzz::CheckCursor(s.screen);
  }
  Check(r.rig.recorded.codes.empty(), "no failure raised");
  return 0;
}
