// The table screen of Ctrl-D: one 256-byte half as 16 rows of 16 decimal byte values under a
// framed title.
#include <string>

#include "blockview/commands.h"
#include "model/colours.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/veltool.h"

namespace tav {

std::string TableTitle(std::string_view addressText) {
  return std::string(addressText) + " - Table Display";
}

std::string TableRow(std::string_view half, size_t r) {
  std::string row;
  for (size_t c = 1; c <= 16; ++c) {
    const size_t n = 16 * r + c;
    // A position the half does not hold stays blank (the command never passes such a half).
    const std::string value =
        n <= half.size() ? std::to_string(static_cast<unsigned char>(half[n - 1])) : "";
    row += RightAlign(value, c == 1 ? 4 : 5);
  }
  return row;
}

void ShowTable(Session& s, std::string_view addressText, std::string_view half) {
  TextScreen& t = s.screen;
  t.Print(DrawTitleBox(t, TableTitle(addressText), kLightGray, kRed));
  t.NewLine();
  t.Locate(t.Row() - 1, 1);
  for (size_t r = 0; r < 16; ++r) {
    t.Print(TableRow(half, r));
    t.NewLine();
  }
  WaitKey(s);
}

}  // namespace tav
