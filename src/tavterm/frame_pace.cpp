// The terminal loop's frame pacing.
#include "tavterm/frame_pace.h"

namespace tav {

FramePace::FramePace() {
  asked_.fill(-1e9);
}

void FramePace::Output(double now, size_t bytes) {
  ++takes_;
  if (bytes >= kBacklogBytes) backlog_ = true;
  if (!pending_) {
    // The terminal was up to date: this output starts the next frame. Output that asks for
    // more frames than a refresh is worth is gathered with what follows it.
    const bool busy = asked_[next_] > now - kInterval;
    asked_[next_] = now;
    next_ = (next_ + 1) % kBusyFrames;
    if (busy) backlog_ = true;
  }
  gather_ = backlog_;
  pending_ = true;
}

double FramePace::DueIn(double now) const {
  if (!pending_) return -1;
  if (urgent_ || !gather_) return 0;
  const double left = lastFrame_ + kInterval - now;
  return left > 0 ? left : 0;
}

void FramePace::Drawn(double now) {
  // A frame that gathered a backlog keeps the next one gathering while the output it held came
  // faster than frames would go out; the board's own rate is drawn as it comes again.
  backlog_ = gather_ && takes_ >= kBusyFrames;
  pending_ = urgent_ = gather_ = false;
  takes_ = 0;
  lastFrame_ = now;
}

}  // namespace tav
