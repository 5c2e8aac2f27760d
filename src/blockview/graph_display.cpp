// The graph screen: a fetched block as two framed, gridded line graphs side by side on the
// pixel screen.
#include <string>

#include "blockview/block_fetch.h"
#include "blockview/commands.h"
#include "model/colours.h"
#include "model/cp437.h"
#include "model/pixel_screen.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/veltool.h"

namespace tav {
namespace {

struct Geometry {
  int yc, yb, h, q, dataColour;
  bool halfRows;  // mode 2: a byte value counts half a row
};

Geometry GeometryFor(int mode) {
  if (mode == 2) return {60, 123, 65, 32, kLightGray, true};
  return {200, 327, 128, 64, kYellow, false};
}

int RowOf(const Geometry& g, uint8_t v) {
  if (!g.halfRows) return g.yb - v;
  return static_cast<int>(RoundHalfEven(g.yb - v / 2.0));
}

void DrawPanel(PixelScreen& p, const Geometry& g, int xc, std::string_view half) {
  p.Rectangle(xc - 128, g.yc - g.h, xc + 128, g.yc + g.h, kLightGray);
  for (int y : {g.yc - g.q, g.yc, g.yc + g.q}) p.Line(xc - 128, y, xc + 128, y, kLightGray);
  for (int x : {xc - 64, xc, xc + 64}) p.Line(x, g.yc - g.h, x, g.yc + g.h, kLightGray);
  if (half.empty()) return;
  // The first segment starts on byte 0 itself, so it is a single dot.
  int px = xc - 127, py = RowOf(g, static_cast<uint8_t>(half[0]));
  const size_t n = std::min<size_t>(half.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const int x = xc - 127 + static_cast<int>(i);
    const int y = RowOf(g, static_cast<uint8_t>(half[i]));
    p.Line(px, py, x, y, g.dataColour);
    px = x, py = y;
  }
}

}  // namespace

void DrawGraph(PixelScreen& p, int mode, std::string_view addressText, std::string_view block) {
  p.SetMode(mode);
  if (p.Mode() == 2) {
    // Two colours only: no colour is set and no title box is drawn.
    p.NewLine();
    p.Print(CentreText(std::string(addressText) + " - Graphic Display", 80));
    p.NewLine();
  } else {
    p.Print(DrawTitleBox(p, std::string(addressText) + " - Graphic Display - +512", kLightGray,
                         kBlack));
    p.NewLine();
  }
  const Geometry g = GeometryFor(p.Mode());
  DrawPanel(p, g, 172, block.substr(0, 256));
  DrawPanel(p, g, 468, block.size() > 256 ? block.substr(block.size() - 256) : block);
}

void PrintGraphStatistics(PixelScreen& p, std::string_view lowHalf, std::string_view highHalf) {
  // Row 24: the low half's extremes from column 6, the high half's ending in column 74.
  p.Locate(24, 6);
  p.Print(Cp437("≡ Low:"));
  p.Print(PrintedNumber(board::BlockMinimum(lowHalf)));
  p.Print(Cp437("≡ High:"));
  p.Print(PrintedNumber(board::BlockMaximum(lowHalf)));
  p.Print(Cp437("≡ "));
  const std::string right = Cp437("≡ Low:") + NumberText(board::BlockMinimum(highHalf)) +
                            Cp437(" ≡ High:") + NumberText(board::BlockMaximum(highHalf)) +
                            Cp437(" ≡");
  p.Locate(24, 75 - static_cast<int>(right.size()));
  p.Print(right);
}

void ShowGraph(Session& s, int mode, std::string_view addressText, std::string& buffer) {
  DrawGraph(s.block.pixels, mode, addressText, buffer);
  // The buffer is left holding the half drawn last.
  if (buffer.size() > 256) buffer = buffer.substr(buffer.size() - 256);
}

}  // namespace tav
