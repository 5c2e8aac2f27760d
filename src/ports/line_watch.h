// The terminal loop's hold on the line between its frames: a line with a reception thread lets
// the loop read the device itself while it waits idle, and hands the device back to the thread
// when the loop goes on to something else. Main gives the loop the watch of its port; a line
// that hands every byte over from its thread implements it with nothing to watch.
#pragma once

#include <cstddef>

namespace tav {

class LineWatch {
 public:
  virtual ~LineWatch() = default;
  // While the loop holds a frame back it needs the port's wake descriptor for received bytes
  // only once `bytes` of them wait (1, the usual: for every byte); news of the line wakes it as
  // always.
  virtual void WakeFrom(size_t bytes) = 0;
  // Begins the loop's idle wait, which then watches the returned descriptor beside the port's
  // wake descriptor (-1: nothing to watch, the wake descriptor tells as always). EndIdleWatch,
  // called when the wait is over, takes the bytes that came into the receive buffer on the
  // program's own thread, without a hand-over from the reception thread: a lone echo reaches the
  // screen one wake-up sooner. `lineReady`: the wait saw the descriptor readable (else there is
  // nothing to take).
  virtual int BeginIdleWatch() = 0;
  virtual void EndIdleWatch(bool lineReady) = 0;
  // The loop goes on to something else than its next idle watch (a key handled, a frame drawn):
  // unless a watch begins again within a few milliseconds, the reception thread takes the
  // received bytes again, so that whatever waits on the wake descriptor sees them.
  virtual void HandBackLater() = 0;
  // No idle watch follows soon (a wait for a key outside the loop): the reception thread takes
  // the received bytes at once again.
  virtual void StopIdleWatching() = 0;
};

}  // namespace tav
