// The frame composed from the session's screen, the history view and row 25's note: which cells
// the writer gets, and where the cursor goes.
#include "term/compose_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/text_screen.h"

namespace tav {
namespace {

constexpr int kCols = TextScreen::kCols;

std::string Pad(const std::string& text) {
  return text + std::string(kCols - text.size(), ' ');
}

// The live screen: a status line in 15 on 1, an area of "live N" lines in 7 on 0, the screen's
// own row 25 in 14 on 4; the cursor after "live 24".
TextScreen LiveScreen() {
  TextScreen t;
  t.SetColour(15, 1);
  t.Locate(1, 1);
  t.Print("status");
  t.SetColour(7, 0);
  for (int r = 2; r <= 24; ++r) {
    t.Locate(r, 1);
    t.Print("live " + std::to_string(r));
  }
  t.SetColour(14, 4);
  t.Locate(25, 1);
  t.Print("row 25");
  t.Locate(24, 8);
  return t;
}

// A view scrolled back: the status line kept, the area's rows older lines in 3 on 0; its cursor
// on row 25.
TextScreen ScrolledView() {
  TextScreen t;
  t.SetColour(15, 1);
  t.Locate(1, 1);
  t.Print("status");
  t.SetColour(3, 0);
  for (int r = 2; r <= 25; ++r) {
    t.Locate(r, 1);
    t.Print("old " + std::to_string(r + 100));
  }
  t.Locate(25, 3);
  return t;
}

// The frame's cells on a screen of their own, for its row dumps.
TextScreen Cells(const ComposedFrame& frame) {
  TextScreen t;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) t.Put(r, c, frame.cells[(r - 1) * kCols + (c - 1)]);
  }
  return t;
}

struct Row {
  int row;
  std::string text;
  std::string attributes;
};

struct Case {
  const char* name;
  bool view;
  std::string note;
  int visible;
  std::vector<Row> rows;
  FrameCursor cursor;
  std::optional<int> moveCursorTo = std::nullopt;  // the live screen's cursor put on this row
};

TEST(ComposeFrame, TheShownScreenTheNoteOverItsLastRowAndTheCursor) {
  const std::vector<Case> cases = {
      {"the live screen",
       false,
       "",
       25,
       {{1, "status", "1-6:15/1 7-80:7/0"},
        {24, "live 24", "1-80:7/0"},
        {25, "row 25", "1-6:14/4 7-80:7/0"}},
       {23, 7, true}},
      {"a view scrolled back in the live screen's place, the cursor hidden",
       true,
       "",
       25,
       {{1, "status", "1-6:15/1 7-80:7/0"},
        {2, "old 102", "1-7:3/0 8-80:7/0"},
        {25, "old 125", "1-7:3/0 8-80:7/0"}},
       {24, 2, false}},
      {"the note over the live screen's row 25",
       false,
       "line lost, reconnecting",
       25,
       {{24, "live 24", "1-80:7/0"}, {25, "line lost, reconnecting", "1-80:7/0"}},
       {23, 7, true}},
      {"the note over the view's row 25",
       true,
       "history: 9 lines up; any key returns",
       25,
       {{24, "old 124", "1-7:3/0 8-80:7/0"},
        {25, "history: 9 lines up; any key returns", "1-80:7/0"}},
       {24, 2, false}},
      {"on 24 rows the note covers row 24, the screen's row 25 past the rows shown",
       false,
       "reconnected",
       24,
       {{23, "live 23", "1-80:7/0"},
        {24, "reconnected", "1-80:7/0"},
        {25, "row 25", "1-6:14/4 7-80:7/0"}},
       {23, 7, true}},
      {"on 24 rows a cursor on row 25 stays on the last row shown",
       false,
       "",
       24,
       {{24, "live 24", "1-80:7/0"}},
       {23, 0, true},
       25},
  };
  const TextScreen view = ScrolledView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen live = LiveScreen();
    if (c.moveCursorTo) live.Locate(*c.moveCursorTo, 1);
    const ComposedFrame frame = ComposeFrame(live, c.view ? &view : nullptr, c.note, c.visible);
    const TextScreen cells = Cells(frame);
    for (const Row& r : c.rows) {
      EXPECT_EQ(cells.RowText(r.row), Pad(r.text)) << "row " << r.row;
      EXPECT_EQ(cells.RowAttributes(r.row), r.attributes) << "row " << r.row;
    }
    EXPECT_EQ(frame.cursor, c.cursor);
    EXPECT_EQ(CursorOf(live, c.view ? &view : nullptr, c.visible), c.cursor);
  }
}

// The window's bottom row written to its last column leaves the cursor past it, its scroll
// pending: the terminal's cursor stays on the last column. A note longer than the row is cut at
// 80 columns.
TEST(ComposeFrame, ACursorPastTheLastColumnAndALongNoteStayOnTheScreen) {
  TextScreen t;
  t.SetWindow(2, 24);
  t.Locate(24, 1);
  t.Print(std::string(kCols, 'x'));
  ASSERT_EQ(t.Col(), kCols + 1);
  const ComposedFrame frame = ComposeFrame(t, nullptr, std::string(100, 'n'), 25);
  EXPECT_EQ(frame.cursor, (FrameCursor{23, kCols - 1, true}));
  EXPECT_EQ(Cells(frame).RowText(25), std::string(kCols, 'n'));
}

// Composed into the last frame, the rows asked for (runs of them, the note's row among them)
// become what ComposeFrame makes; the others keep the last frame's cells.
TEST(ComposeFrame, RowsComposedIntoTheLastFrameKeepTheOthers) {
  const TextScreen view = ScrolledView();
  ComposedFrame frame = ComposeFrame(view, nullptr, "", 25);
  TextScreen live = LiveScreen();
  const uint32_t rows = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 9 | 1u << 24;  // rows 2-4, 10, 25
  ComposeRows(frame, live, nullptr, "a note", 25, rows);
  const ComposedFrame whole = ComposeFrame(live, nullptr, "a note", 25);
  const TextScreen cells = Cells(frame), wanted = Cells(whole),
                   old = Cells(ComposeFrame(view, nullptr, "", 25));
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    const TextScreen& from = (rows >> (r - 1) & 1) != 0 ? wanted : old;
    EXPECT_EQ(cells.RowText(r), from.RowText(r)) << "row " << r;
    EXPECT_EQ(cells.RowAttributes(r), from.RowAttributes(r)) << "row " << r;
  }
  EXPECT_EQ(cells.RowText(25), Pad("a note"));
  EXPECT_EQ(frame.cursor, whole.cursor);
}

}  // namespace
}  // namespace tav
