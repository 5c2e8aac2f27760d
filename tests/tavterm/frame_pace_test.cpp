// The terminal loop's frame pacing: output that finds the terminal up to date is drawn at once,
// a backlog is gathered a refresh apart and never forgotten, a typed key is drawn at once.
#include "tavterm/frame_pace.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

constexpr double kI = FramePace::kInterval;

// Output of `bytes` at `now`, drawn at once when it is due at once; the wait it got.
double Feed(FramePace& f, double now, size_t bytes) {
  f.Output(now, bytes);
  const double due = f.DueIn(now);
  if (due == 0) f.Drawn(now);
  return due;
}

TEST(FramePace, NothingOwedUntilSomethingChanged) {
  FramePace f;
  EXPECT_LT(f.DueIn(0), 0);
  EXPECT_EQ(Feed(f, 1, 100), 0) << "the first output is drawn at once";
  EXPECT_LT(f.DueIn(1.01), 0);
}

TEST(FramePace, TextAtTheBoardsOwnRateIsDrawnByteForByte) {
  // 9600 baud, one byte every 1.04 ms, for two seconds; and a line every 2 ms.
  struct Case {
    const char* what;
    double every;
    size_t bytes;
  } const cases[] = {{"9600 baud", 0.00104, 1}, {"a line every 2 ms", 0.002, 62}};
  for (const Case& c : cases) {
    FramePace f;
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(Feed(f, 5 + i * c.every, c.bytes), 0) << c.what << ", output " << i;
    }
  }
}

TEST(FramePace, ABacklogIsGatheredARefreshAfterTheLastFrame) {
  FramePace f;
  ASSERT_EQ(Feed(f, 10, 1), 0);
  EXPECT_NEAR(Feed(f, 10.004, FramePace::kBacklogBytes), kI - 0.004, 1e-9)
      << "a take of a KiB soon after a frame";
  f.Output(10.010, 1);  // what follows adds to it
  EXPECT_NEAR(f.DueIn(10.010), kI - 0.010, 1e-9);
  EXPECT_EQ(f.DueIn(10.020), 0) << "held back, then due";
  f.Drawn(10.020);
  EXPECT_EQ(Feed(f, 10.030, 1), 0) << "the line at its own rate again: at once";
  EXPECT_EQ(Feed(f, 11, FramePace::kBacklogBytes), 0) << "a backlog long after the last frame";
}

TEST(FramePace, OutputFasterThanFramesAreWorthIsGatheredUntilItSlowsDown) {
  FramePace f;
  double t = 20;
  int drawn = 0;
  // One byte every 50 us (200 kbit/s): every frame of the first interval at once, then held.
  for (; t < 20.1; t += 50e-6) {
    if (Feed(f, t, 1) == 0) ++drawn;
    if (f.DueIn(t) == 0) f.Drawn(t), ++drawn;
  }
  EXPECT_LE(drawn, FramePace::kBusyFrames + static_cast<int>(0.1 / kI) + 1);
  EXPECT_GT(f.DueIn(t), 0) << "still gathering";
  // The line falls to 9600 baud: after one more held frame, byte for byte again.
  f.Drawn(t);
  t += 0.001;
  Feed(f, t, 1);
  for (int i = 0; i < 40 && f.DueIn(t) != 0; ++i) {
    t += 0.00104;
    f.Output(t, 1);
  }
  f.Drawn(t);
  for (int i = 0; i < 100; ++i) {
    t += 0.00104;
    ASSERT_EQ(Feed(f, t, 1), 0) << "byte " << i << " after the burst";
  }
}

TEST(FramePace, AKeyIsDrawnAtOnceEvenWhileABacklogGathers) {
  FramePace f;
  Feed(f, 0, 1);
  f.Output(0.001, 4096);
  ASSERT_GT(f.DueIn(0.001), 0);
  f.Typed();
  EXPECT_EQ(f.DueIn(0.002), 0);
  f.Drawn(0.002);
  f.Typed();
  EXPECT_EQ(f.DueIn(0.003), 0) << "a key right after a frame";
}

}  // namespace
}  // namespace tav
