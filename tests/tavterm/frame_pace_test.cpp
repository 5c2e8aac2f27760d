// The terminal loop's frame pacing: a typed key and a lone echo at once, streaming output at
// most once per interval, and a frame held back is never forgotten.
#include "tavterm/frame_pace.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

constexpr double kI = FramePace::kInterval;

TEST(FramePace, NothingOwedUntilSomethingChanged) {
  FramePace f;
  EXPECT_LT(f.DueIn(0), 0);
  f.Output(1, 100);
  EXPECT_EQ(f.DueIn(1), 0) << "the first output is drawn at once";
  f.Drawn(1);
  EXPECT_LT(f.DueIn(1.01), 0);
}

TEST(FramePace, StreamingOutputIsDrawnOncePerInterval) {
  struct Case {
    const char* what;
    double quiet;  // since the previous output
    size_t bytes;
    double sinceFrame;
    double due;
  };
  const Case cases[] = {
      {"a line soon after a frame waits for the interval", 0.002, 62, 0.010, kI - 0.010},
      {"a line after the interval is drawn at once", 0.002, 62, kI, 0},
      {"a lone echo after a quiet line is drawn at once", 0.007, 1, 0.007, 0},
      {"a byte of a steady stream waits", 0.001, 1, 0.010, kI - 0.010},
      {"a lone burst too long for an echo waits", 0.007, FramePace::kEchoBytes + 1, 0.007,
       kI - 0.007},
  };
  for (const Case& c : cases) {
    FramePace f;
    const double frame = 10;
    const double now = frame + c.sinceFrame;
    f.Output(frame, 1);
    f.Drawn(frame);
    f.Output(now - c.quiet, 0);  // the line's previous output, already drawn
    f.Drawn(frame);
    f.Output(now, c.bytes);
    EXPECT_NEAR(f.DueIn(now), c.due, 1e-9) << c.what;
  }
}

TEST(FramePace, OutputAddsUpUntilTheFrameAndAKeyIsDrawnAtOnce) {
  FramePace f;
  f.Output(0, 1);
  f.Drawn(0);
  f.Output(0.010, 10);  // a lone echo ...
  f.Output(0.011, 10);  // ... that more output follows is no longer one
  EXPECT_NEAR(f.DueIn(0.011), kI - 0.011, 1e-9);
  EXPECT_EQ(f.DueIn(0.05), 0) << "held back, then due";
  f.Typed();
  EXPECT_EQ(f.DueIn(0.012), 0);
  f.Drawn(0.012);
  f.Typed();
  EXPECT_EQ(f.DueIn(0.013), 0) << "a key right after a frame";
}

}  // namespace
}  // namespace tav
