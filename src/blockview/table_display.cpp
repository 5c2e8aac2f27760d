// The table screen of Ctrl-D: one 256-byte half as 16 rows of 16 decimal byte values under a
// framed title.
#include <string>

#include "blockview/commands.h"
#include "model/colours.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/veltool.h"

namespace tav {

void ShowTable(Session& s, std::string_view addressText, std::string_view half) {
  TextScreen& t = s.screen;
  const std::string title = std::string(addressText) + " - Table Display";
  t.Print(DrawTitleBox(t, title, kLightGray, kRed));
  t.NewLine();
  t.Locate(t.Row() - 1, 1);
  for (size_t r = 0; r < 16; ++r) {
    for (size_t c = 1; c <= 16; ++c) {
      const size_t n = 16 * r + c;
      // A position the half does not hold stays blank (the command never passes such a half).
      const std::string value =
          n <= half.size() ? std::to_string(static_cast<unsigned char>(half[n - 1])) : "";
      t.Print(RightAlign(value, c == 1 ? 4 : 5));
    }
    t.NewLine();
  }
  WaitKey(s);
}

}  // namespace tav
