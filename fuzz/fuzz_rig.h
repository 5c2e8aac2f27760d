// What the fuzz targets share: a session on the test fakes whose port answers every pause with
// the next reply taken from the fuzz input, and the screen checks that hold after any reply.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fakes.h"

namespace tav::fuzz {

// Stops the run with a message libFuzzer reports as a crash, input saved.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Broken(what);
}

// A test rig whose board "answers" each exchange: at every pause the next piece of the input
// arrives on the port. An empty piece is a board that says nothing.
struct ReplyRig {
  explicit ReplyRig(FuzzedDataProvider& in) : input(in) {
    rig.clock.onPause = [this](double) {
      if (input.remaining_bytes() == 0) return;
      replies.push_back(input.ConsumeRandomLengthString(1024));
      rig.port.incoming += replies.back();
    };
    rig.keyboard.onIdle = [this] { rig.keyboard.Press("x"); };  // any key ends a key wait
  }
  // The last reply that arrived; empty when the board said nothing.
  std::string LastReply() const { return replies.empty() ? "" : replies.back(); }

  FuzzedDataProvider& input;
  test::Rig rig;
  std::vector<std::string> replies;
};

// The cursor stands in the window, or at the pending column 81 of its bottom row.
inline void CheckCursor(const TextScreen& t) {
  Check(t.WindowTop() >= 1 && t.WindowTop() <= t.WindowBottom() &&
            t.WindowBottom() <= TextScreen::kRows,
        "window inside the screen");
  Check(t.Row() >= t.WindowTop() && t.Row() <= t.WindowBottom(), "cursor row inside the window");
  Check((t.Col() >= 1 && t.Col() <= TextScreen::kCols) ||
            (t.Col() == TextScreen::kCols + 1 && t.Row() == t.WindowBottom()),
        "cursor column on the screen, or pending on the bottom row");
}

}  // namespace tav::fuzz
