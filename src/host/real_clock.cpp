// Real pauses and monotonic time.
#include "host/real_clock.h"

#include <poll.h>

#include <chrono>

namespace tav {

double RealClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::Pause(double seconds) {
  terminal_.Present();
  // Fixed once, so a poll cut short by an event or a signal goes on with only the time left.
  const double deadline = Now() + seconds;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return;
    pollfd pfd{terminal_.EventFd(), POLLIN, 0};
    // The cast rounds down: 0.4 ms left gives 0, and without the + 1 the loop would spin until the
    // deadline. With no descriptor, poll just sleeps.
    const int n = poll(&pfd, pfd.fd >= 0 ? 1 : 0, static_cast<int>(left * 1000.0) + 1);
    if (n > 0 && pfd.revents) terminal_.HandleEvents();
  }
}

}  // namespace tav
