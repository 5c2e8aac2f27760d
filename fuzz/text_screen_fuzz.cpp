// Fuzz target: the text screen in any window and colour, fed any bytes through Print, PutByte,
// NewLine, Clear and cursor moves. The cursor never leaves the window (save the pending column 81
// of its bottom row), and nothing outside the window changes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_rig.h"
#include "model/text_screen.h"

namespace {

using tav::TextScreen;
using tav::fuzz::Check;

bool RowsOutsideUnchanged(const TextScreen& now, const TextScreen& before) {
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    if (r >= now.WindowTop() && r <= now.WindowBottom()) continue;
    for (int c = 1; c <= TextScreen::kCols; ++c)
      if (!(now.At(r, c) == before.At(r, c))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TextScreen t;
  // Something to lose outside the window: every cell different from its neighbours.
  for (int r = 1; r <= TextScreen::kRows; ++r)
    for (int c = 1; c <= TextScreen::kCols; ++c)
      t.Put(r, c, tav::Cell{static_cast<uint8_t>(r * 7 + c), static_cast<uint8_t>(r + c)});

  const int top = in.ConsumeIntegralInRange(1, TextScreen::kRows);
  const int bottom = in.ConsumeIntegralInRange(top, TextScreen::kRows);
  t.SetWindow(top, bottom);
  Check(t.WindowTop() == top && t.WindowBottom() == bottom, "the window is the one asked for");
  t.SetColour(in.ConsumeIntegralInRange(0, 15), in.ConsumeIntegralInRange(0, 15));
  const TextScreen before = t;

  while (in.remaining_bytes() > 0) {
    const uint64_t generation = t.Generation();
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
      case 1:
        t.Print(in.ConsumeRandomLengthString(2 * TextScreen::kCols));
        break;
      case 2:
        t.PutByte(in.ConsumeIntegral<uint8_t>());
        Check(t.Generation() > generation, "a glyph counts as a change");
        break;
      case 3:
        t.NewLine();
        Check(t.Col() == 1, "a new line starts at column 1");
        break;
      case 4:
        t.Clear();
        Check(t.Row() == t.WindowTop() && t.Col() == 1, "clear homes the cursor");
        for (int r = t.WindowTop(); r <= t.WindowBottom(); ++r)
          for (int c = 1; c <= TextScreen::kCols; ++c)
            Check(t.At(r, c) == (tav::Cell{' ', t.Attribute()}), "clear blanks the window");
        break;
      case 5:
        t.Locate(in.ConsumeIntegralInRange(top, bottom),
                 in.ConsumeIntegralInRange(1, TextScreen::kCols));
        break;
      case 6:
        t.SetColour(in.ConsumeIntegralInRange(0, 15), in.ConsumeIntegralInRange(0, 15));
        break;
      case 7:
        t.Settle();
        Check(t.Col() <= TextScreen::kCols, "settled: no scroll pending");
        break;
    }
    tav::fuzz::CheckCursor(t);
    Check(RowsOutsideUnchanged(t, before), "rows outside the window unchanged");
  }
  return 0;
}
