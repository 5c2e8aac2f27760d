// TEMPORARY: stand-ins for the block fetch so that the graph view links before the block fetch
// is merged. Delete this file at the merge; block_fetch.cpp replaces it.
#include <algorithm>

#include "blockview/block_fetch.h"
#include "screen/number_text.h"
#include "tavterm/session.h"

namespace tav {

void FetchBlock(Session& s, std::string& reply, std::string_view command) {
  s.io.port.Write(command);
  s.io.clock.Pause(1.0);
  if (s.io.port.Waiting() > 0) {
    reply = s.io.port.Take(s.io.port.Waiting());
  } else {
    s.screen.SetColour(12, 0);
    s.screen.Print("Receive Error: Display Table/Graph");
    s.screen.NewLine();
    s.screen.SetColour(7, 0);
  }
}

int BlockMinimum(std::string_view half) {
  int v = 255;
  for (size_t i = 0; i < 256 && i < half.size(); ++i) v = std::min(v, int(uint8_t(half[i])));
  return v;
}

int BlockMaximum(std::string_view half) {
  int v = 0;
  for (size_t i = 0; i < 256 && i < half.size(); ++i) v = std::max(v, int(uint8_t(half[i])));
  return v;
}

void SplitHalves(Session& s) {
  const std::string& b = s.blockReply;
  s.lowHalf = b.substr(0, 256);
  s.highHalf = b.size() > 256 ? b.substr(b.size() - 256) : b;
}

std::string AddressText(float address) {
  return NumberTextNoBlanks(address);
}

}  // namespace tav
