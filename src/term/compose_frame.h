// The frame the terminal's text screen shows, made from what the program holds: the session's
// screen, the history view shown in its place, and the note on row 25. ComposeFrame does no
// I/O; TtyTerminal hands its result to the frame writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/text_screen.h"
#include "term/frame_writer.h"

namespace tav {

// Where the terminal's cursor goes (row and column counted from 0, within the rows shown), and
// whether it is shown: a history view hides it.
struct FrameCursor {
  int row = 0, col = 0;
  bool shown = true;
  bool operator==(const FrameCursor&) const = default;
};

// The cells the frame writer draws and the cursor.
struct ComposedFrame {
  FrameWriter::Frame cells{};
  FrameCursor cursor;
};

// Composes the frame of `screen`, or of `view` in its place when there is one. A note that is
// not empty takes the last of the `visibleRows` (25, or 24 on a 24-row terminal, where it covers
// the screen's row 24) as code page 437 text in light grey on black, padded with blanks; the
// rows past `visibleRows` keep the screen's cells, which the writer does not draw.
ComposedFrame ComposeFrame(const TextScreen& screen, const TextScreen* view, std::string_view note,
                           int visibleRows);
// Every row of the screen, for ComposeRows.
inline constexpr uint32_t kEveryRow = (1u << TextScreen::kRows) - 1;
// Composes into `frame` the rows in `rows` (bit r for row r, counted from 0) as ComposeFrame
// would, and the cursor; the other rows keep what `frame` holds.
void ComposeRows(ComposedFrame& frame, const TextScreen& screen, const TextScreen* view,
                 std::string_view note, int visibleRows, uint32_t rows);
// The cursor alone, as ComposeFrame places it: the shown screen's, kept within the rows shown
// and the 80 columns.
FrameCursor CursorOf(const TextScreen& screen, const TextScreen* view, int visibleRows);

}  // namespace tav
