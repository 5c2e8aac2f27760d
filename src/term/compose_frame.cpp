// The text screen's frame: the shown screen's cells, the note over its last row, the cursor.
#include "term/compose_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tav {
namespace {

constexpr uint8_t kNoteAttr = 0x07;

}  // namespace

ComposedFrame ComposeFrame(const TextScreen& screen, const TextScreen* view, std::string_view note,
                           int visibleRows) {
  ComposedFrame frame;
  ComposeRows(frame, screen, view, note, visibleRows, kEveryRow);
  return frame;
}

void ComposeRows(ComposedFrame& frame, const TextScreen& screen, const TextScreen* view,
                 std::string_view note, int visibleRows, uint32_t rows) {
  const TextScreen& shown = view != nullptr ? *view : screen;
  constexpr int kCols = TextScreen::kCols;
  // Each run of rows asked for in one copy (every row: the whole screen in one).
  for (int r = 0; r < TextScreen::kRows;) {
    if ((rows >> r & 1) == 0) {
      ++r;
      continue;
    }
    int end = r + 1;
    while (end < TextScreen::kRows && (rows >> end & 1) != 0) ++end;
    std::copy_n(&shown.At(r + 1, 1), static_cast<size_t>(end - r) * kCols,
                &frame.cells[static_cast<size_t>(r) * kCols]);
    r = end;
  }
  if (!note.empty() && (rows >> (visibleRows - 1) & 1) != 0) {
    Cell* row = &frame.cells[static_cast<size_t>(visibleRows - 1) * TextScreen::kCols];
    for (size_t i = 0; i < static_cast<size_t>(TextScreen::kCols); ++i) {
      row[i] = {static_cast<uint8_t>(i < note.size() ? note[i] : ' '), kNoteAttr};
    }
  }
  frame.cursor = CursorOf(screen, view, visibleRows);
}

FrameCursor CursorOf(const TextScreen& screen, const TextScreen* view, int visibleRows) {
  const TextScreen& shown = view != nullptr ? *view : screen;
  return {std::min(shown.Row(), visibleRows) - 1, std::min(shown.Col(), TextScreen::kCols) - 1,
          view == nullptr};
}

}  // namespace tav
