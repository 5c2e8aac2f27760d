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
  const TextScreen& shown = view != nullptr ? *view : screen;
  ComposedFrame frame;
  std::copy_n(&shown.At(1, 1), frame.cells.size(), frame.cells.begin());
  if (!note.empty()) {
    Cell* row = &frame.cells[static_cast<size_t>(visibleRows - 1) * TextScreen::kCols];
    for (size_t i = 0; i < static_cast<size_t>(TextScreen::kCols); ++i) {
      row[i] = {static_cast<uint8_t>(i < note.size() ? note[i] : ' '), kNoteAttr};
    }
  }
  frame.cursor = CursorOf(screen, view, visibleRows);
  return frame;
}

FrameCursor CursorOf(const TextScreen& screen, const TextScreen* view, int visibleRows) {
  const TextScreen& shown = view != nullptr ? *view : screen;
  return {std::min(shown.Row(), visibleRows) - 1, std::min(shown.Col(), TextScreen::kCols) - 1,
          view == nullptr};
}

}  // namespace tav
