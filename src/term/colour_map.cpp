// The CGA <-> ANSI colour order and the colour-pair numbering.
#include "term/colour_map.h"

namespace tav::colour {
namespace {

// CGA order is blue-green-red in the bits, ANSI order red-green-blue.
constexpr int kDim[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int AnsiForCga(int cga) {
  return (cga & 8) | kDim[cga & 7];
}

// The table swaps bit 0 and bit 2, so it is its own inverse.
int CgaForAnsi(int ansi) {
  return (ansi & 8) | kDim[ansi & 7];
}

Depth DepthFor(int colours, int pairs) {
  if (colours >= 16 && pairs >= 256) return Depth::kSixteen;
  if (colours >= 8 && pairs >= 64) return Depth::kEight;
  return Depth::kMono;
}

int PairCount(Depth depth) {
  switch (depth) {
    case Depth::kSixteen:
      return 256;
    case Depth::kEight:
      return 64;
    case Depth::kMono:
      return 1;
  }
  return 1;
}

Style StyleFor(uint8_t attr, Depth depth) {
  const int fg = attr & 0x0F, bg = attr >> 4;
  switch (depth) {
    case Depth::kSixteen:
      return {AnsiForCga(fg) * 16 + AnsiForCga(bg), false, false};
    case Depth::kEight:
      return {AnsiForCga(fg & 7) * 8 + AnsiForCga(bg & 7), fg >= 8, false};
    case Depth::kMono:
      return {0, fg >= 8, (bg & 7) != 0};
  }
  return {};
}

PairColours ColoursOfPair(int pair, Depth depth) {
  switch (depth) {
    case Depth::kSixteen:
      return {pair / 16, pair % 16};
    case Depth::kEight:
      return {pair / 8, pair % 8};
    case Depth::kMono:
      return {7, 0};
  }
  return {7, 0};
}

}  // namespace tav::colour
