// The scrolled view of the terminal area and its loop.
#include "tavterm/history_view.h"

#include <algorithm>

#include "ports/keyboard.h"
#include "session/board_output.h"
#include "session/help_box.h"
#include "session/session.h"

namespace tav {
namespace {

constexpr int kLastAreaRow = kAreaBottom;
constexpr double kRefreshSeconds = 0.04;
constexpr int kRetryMs = 1000;

// Where the view stands: `linesUp` lines of history above the area's rows, `total`
// being Added() when it was last placed, so that output arriving meanwhile leaves
// the same lines in view.
struct Place {
  size_t linesUp = 0;
  uint64_t total = 0;
};

uint64_t Total(const Session& s) {
  return s.history.Added();
}

}  // namespace

std::string HistoryNote(size_t linesUp) {
  return "history: " + std::to_string(linesUp) + (linesUp == 1 ? " line" : " lines") +
         " up; any key returns";
}

size_t ComposeHistoryView(const Session& s, size_t linesUp, TextScreen& view) {
  const TextScreen& live = s.screen;
  const int top = live.HistoryArea();
  const size_t kept = s.history.Size();
  // One line up shows one line of history more above the area's rows, however few there are.
  linesUp = std::min(linesUp, kept);

  view.Reset();
  for (int r = 1; r < top; ++r) {
    for (int c = 1; c <= TextScreen::kCols; ++c) view.Put(r, c, live.At(r, c));
  }
  // Line `first` of history and the area's rows together stands on the area's top row.
  const size_t first = kept - linesUp;
  for (int row = top; row <= kLastAreaRow; ++row) {
    const size_t i = first + static_cast<size_t>(row - top);
    if (i < kept) {
      const ScrollHistory::Row line = s.history.Line(i);
      for (int c = 1; c <= TextScreen::kCols; ++c) view.Put(row, c, line[c - 1]);
    } else {
      const int from = top + static_cast<int>(i - kept);
      for (int c = 1; c <= TextScreen::kCols; ++c) view.Put(row, c, live.At(from, c));
    }
  }
  view.Locate(top, 1);
  return linesUp;
}

std::string BrowseHistory(Session& s, const std::string& first) {
  if (s.screen.HistoryArea() <= 0) return {};
  Display& display = s.io.display;
  TextScreen view;
  // The live screen comes back on every way out of the view.
  struct Back {
    Display& display;
    ~Back() { display.ShowView(nullptr, ""); }
  } back{display};

  const int height = kLastAreaRow - s.screen.HistoryArea() + 1;
  const size_t page = static_cast<size_t>(std::max(1, height - 1));
  Place at{0, Total(s)};
  double shown = s.io.clock.Now();
  std::string key = first;
  for (;;) {
    if (!key.empty()) {
      if (!IsScrollKey(key)) return key == "\x1b" ? std::string() : key;
      if (key == kWheelUpKey) at.linesUp += kWheelLines;
      if (key == kPageBackKey) at.linesUp += page;
      if (key == kWheelDownKey) at.linesUp -= std::min(at.linesUp, kWheelLines);
      if (key == kPageForwardKey) at.linesUp -= std::min(at.linesUp, page);
      key.clear();
      at.linesUp = ComposeHistoryView(s, at.linesUp, view);
      if (at.linesUp == 0) return {};  // back at the live area, or nothing above it
      display.ShowView(&view, HistoryNote(at.linesUp));
    }
    if (s.io.keyboard.KeyWaiting()) {
      key = s.io.keyboard.ReadKey();
      continue;
    }
    if (const size_t waiting = s.io.port.Waiting(); waiting > 0) {
      const std::string chunk = s.io.port.Take(waiting);
      if (chunk.empty()) {
        s.io.keyboard.WaitForKeyOr(s.io.port.WakeFd(), kRetryMs);
        continue;
      }
      HandleBoardOutput(s, chunk, s.on(kDistantEcho));
      if (!display.ViewShown()) return {};  // a failure's bars took the screen
      // The same lines stay in view while the output moves the area under it.
      const uint64_t total = Total(s);
      at.linesUp = ComposeHistoryView(s, at.linesUp + (total - at.total), view);
      at.total = total;
      display.ShowView(&view, HistoryNote(at.linesUp));
      if (const double now = s.io.clock.Now(); now - shown >= kRefreshSeconds) {
        display.Present();
        shown = now;
      }
      continue;
    }
    s.io.keyboard.WaitForKeyOr(s.io.port.WakeFd(), -1);
    shown = s.io.clock.Now();
  }
}

}  // namespace tav
