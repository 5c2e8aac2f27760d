// The graph screen: a fetched block as two framed, gridded line graphs side by side on the
// pixel screen.
#include <string>

#include "blockview/commands.h"
#include "model/colours.h"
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

void ShowGraph(Session& s, int mode, std::string_view addressText, std::string& buffer) {
  PixelScreen& p = s.block.pixels;
  p.SetMode(mode);
  const std::string copy = buffer;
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
  buffer = copy.substr(0, 256);
  DrawPanel(p, g, 172, buffer);
  buffer = copy.size() > 256 ? copy.substr(copy.size() - 256) : copy;
  DrawPanel(p, g, 468, buffer);
}

}  // namespace tav
