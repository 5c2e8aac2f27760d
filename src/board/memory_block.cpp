// The block fetch and its halves.
#include "board/memory_block.h"

#include <algorithm>

#include "board/exchange.h"

namespace tav::board {

// The address goes in as given: "4096" makes "U4096,512.". The count is spelled out here, while
// replies are measured by kBlockLength, so the two must change together.
std::string BlockCommand(std::string_view addressText) {
  return "U" + std::string(addressText) + ",512.";
}

// An unchecked link can return fewer or more bytes than the block; WholeBlock sorts that out.
std::optional<std::string> FetchBlockReply(Link& link, std::string_view addressText, Failure* why) {
  return Query(link, BlockCommand(addressText), LineEnd::kNone, kBlockWaitSeconds,
               ReplyShape{kBlockLength}, kBlockFailure, why);
}

// A short reply leaves `block` and `beyond` untouched; one of exactly kBlockLength bytes empties
// `beyond`.
bool WholeBlock(std::string_view reply, std::string_view command, std::string& block,
                std::string& beyond, Failure* why) {
  if (reply.size() < kBlockLength)
    return Fail(why, Fault::kShortAnswer, kBlockFailure, command, reply.size(), kBlockLength);
  block = reply.substr(0, kBlockLength);
  beyond = reply.substr(kBlockLength);
  return true;
}

std::string LowHalf(std::string_view block) {
  return std::string(block.size() < kHalfLength ? block : block.substr(0, kHalfLength));
}

// Counted from the end, so a block shorter than two halves overlaps with LowHalf, and one shorter
// than a half is returned whole by both.
std::string HighHalf(std::string_view block) {
  return std::string(block.size() < kHalfLength ? block : block.substr(block.size() - kHalfLength));
}

// An empty half gives 255, the starting value. Reading each byte as unsigned char keeps values
// above 127 from turning negative.
int BlockMinimum(std::string_view half) {
  int least = 255;
  for (unsigned char b : half.substr(0, kHalfLength)) least = std::min<int>(least, b);
  return least;
}

int BlockMaximum(std::string_view half) {
  int most = 0;
  for (unsigned char b : half.substr(0, kHalfLength)) most = std::max<int>(most, b);
  return most;
}

}  // namespace tav::board
