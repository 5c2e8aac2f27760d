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

// Where a panel stands on the screen's rows, in pixels.
struct PanelRows {
  int centre;      // the middle grid line
  int base;        // the row of byte value 0
  int halfHeight;  // from the centre to the frame, up and down
  int gridStep;    // from the centre to the grid lines above and below it
  int dataColour;
  bool halfRows;  // mode 2: a byte value counts half a row
};

PanelRows PanelRowsFor(int mode) {
  if (mode == 2) return {60, 123, 65, 32, kLightGray, true};
  return {200, 327, 128, 64, kYellow, false};
}

int RowOf(const PanelRows& rows, uint8_t v) {
  if (!rows.halfRows) return rows.base - v;
  return static_cast<int>(RoundHalfEven(rows.base - v / 2.0));
}

// Draws the frame, the grid and the half's line, around the column `centreX`.
void DrawPanel(PixelScreen& p, const PanelRows& rows, int centreX, std::string_view half) {
  const int top = rows.centre - rows.halfHeight, bottom = rows.centre + rows.halfHeight;
  p.Rectangle(centreX - 128, top, centreX + 128, bottom, kLightGray);
  for (int y : {rows.centre - rows.gridStep, rows.centre, rows.centre + rows.gridStep}) {
    p.Line(centreX - 128, y, centreX + 128, y, kLightGray);
  }
  for (int x : {centreX - 64, centreX, centreX + 64}) p.Line(x, top, x, bottom, kLightGray);
  if (half.empty()) return;
  // The first segment starts on byte 0 itself, so it is a single dot.
  int px = centreX - 127, py = RowOf(rows, static_cast<uint8_t>(half[0]));
  const size_t n = std::min<size_t>(half.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    const int x = centreX - 127 + static_cast<int>(i);
    const int y = RowOf(rows, static_cast<uint8_t>(half[i]));
    p.Line(px, py, x, y, rows.dataColour);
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
  const PanelRows rows = PanelRowsFor(p.Mode());
  DrawPanel(p, rows, 172, block.substr(0, 256));
  DrawPanel(p, rows, 468, block.size() > 256 ? block.substr(block.size() - 256) : block);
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
