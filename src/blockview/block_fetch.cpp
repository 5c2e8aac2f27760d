// The 512-byte block fetch shared by the table and graph views: the exchange, the split into
// halves, their smallest and largest byte, and the address as commands and titles write it.
#include "blockview/block_fetch.h"

#include <algorithm>

#include "session/exchange.h"
#include "session/number_text.h"
#include "session/session.h"

namespace tav {
namespace {

constexpr const char* kFailureText = "Receive Error: Display Table/Graph";
constexpr size_t kHalf = 256;

// The positions 1-256 of a half that it actually holds.
std::string_view Positions(std::string_view half) {
  return half.substr(0, kHalf);
}

}  // namespace

void FetchBlock(Session& s, std::string& reply, std::string_view command) {
  if (auto got = QueryMonitor(s, command, LineEnd::kNone, 1.0, kFailureText)) reply = *got;
}

bool FetchShowableBlock(Session& s, std::string& reply, std::string_view command) {
  auto got = QueryMonitor(s, command, LineEnd::kNone, 1.0, kFailureText);
  if (got) reply = *got;
  if (reply.size() >= kHalf) return true;
  // Too short for the halves: the block counts as not received (no reply has said so already).
  if (got) ShowReceiveError(s, kFailureText);
  return false;
}

int BlockMinimum(std::string_view half) {
  int least = 255;
  for (unsigned char b : Positions(half)) least = std::min<int>(least, b);
  return least;
}

int BlockMaximum(std::string_view half) {
  int most = 0;
  for (unsigned char b : Positions(half)) most = std::max<int>(most, b);
  return most;
}

void SplitHalves(Session& s) {
  const std::string& r = s.blockReply;
  if (r.size() < kHalf) {
    s.lowHalf = s.highHalf = r;
    return;
  }
  s.lowHalf = r.substr(0, kHalf);
  s.highHalf = r.substr(r.size() - kHalf);
}

std::string AddressText(float address) {
  return NumberTextNoBlanks(static_cast<double>(address));
}

}  // namespace tav
