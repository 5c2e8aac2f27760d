// The clock of the running program: pauses sleep in poll() on the terminal's event descriptor,
// so a size change is still drawn and an ending signal still ends the program during a pause.
#pragma once

#include "ports/clock.h"

namespace tav {

class RealClock : public Clock {
 public:
  explicit RealClock(PauseEvents& terminal) : terminal_(terminal) {}
  // Brings the screen up to date first, so the user sees what the pause is for.
  void Pause(double seconds) override;
  // Monotonic seconds.
  double Now() override;

 private:
  PauseEvents& terminal_;
};

}  // namespace tav
