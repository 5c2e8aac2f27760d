// The user's terminal as a line's write serves it while it waits: an event (a byte in a pipe)
// whose handling ends the program, as an ending signal's does.
#pragma once

#include <unistd.h>

#include "ports/clock.h"
#include "ports/failure.h"

namespace tav::test {

struct EndingEvents : PauseEvents {
  EndingEvents() { [[maybe_unused]] const int r = ::pipe(fds); }
  ~EndingEvents() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void Present() override {}
  int EventFd() const override { return fds[0]; }
  void HandleEvents() override { throw ProgramEnd{128 + 15, ""}; }
  // The event comes (from another thread, while the write waits).
  void Fire() { [[maybe_unused]] const ssize_t w = ::write(fds[1], "x", 1); }
  int fds[2] = {-1, -1};
};

}  // namespace tav::test
