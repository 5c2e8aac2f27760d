// The progress note's text: the rate is rounded half away from zero, as the maths library's
// llround rounds it.
#include "disk/transfer_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tav {
namespace {

TEST(ProgressText, RateRoundsHalfAwayFromZero) {
  struct Case {
    int64_t done;
    double seconds;
  };
  const Case cases[] = {{0, 0},    {960, 0},    {960, 1},  {5, 2},          {3, 2},
                        {1, 4},    {3, 4},      {1, 3},    {2, 3},          {1920, 1.25},
                        {7, 0.25}, {4097, 0.5}, {1, 1e-3}, {123456789, 0.7}};
  for (const Case& c : cases) {
    const long long want =
        c.seconds > 0 ? std::llround(static_cast<double>(c.done) / c.seconds) : 0;
    EXPECT_EQ(ProgressText("Rcv", "MEM.BIN", c.done, 4096, c.seconds),
              "Rcv MEM.BIN  " + std::to_string(c.done) + " / 4096 bytes  " + std::to_string(want) +
                  " B/s")
        << c.done << " in " << c.seconds;
  }
  EXPECT_EQ(ProgressText("Xmt", "A", 5, 9, 2), "Xmt A  5 / 9 bytes  3 B/s");
}

}  // namespace
}  // namespace tav
