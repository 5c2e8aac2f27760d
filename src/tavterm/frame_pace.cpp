// The terminal loop's frame pacing.
#include "tavterm/frame_pace.h"

namespace tav {

// Counts output towards the owed frame: its first bytes alone, timed against the output before
// them, set lone_; DueIn turns that into 0 or the rest of the interval.
void FramePace::Output(double now, size_t bytes) {
  if (!pending_ || bytes_ == 0) lone_ = now - lastOutput_ >= kEchoQuiet;
  pending_ = true;
  bytes_ += bytes;
  lastOutput_ = now;
}

double FramePace::DueIn(double now) const {
  if (!pending_) return -1;
  if (urgent_ || (lone_ && bytes_ <= kEchoBytes)) return 0;
  const double left = lastFrame_ + kInterval - now;
  return left > 0 ? left : 0;
}

void FramePace::Drawn(double now) {
  pending_ = urgent_ = lone_ = false;
  bytes_ = 0;
  lastFrame_ = now;
}

}  // namespace tav
