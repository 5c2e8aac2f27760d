// Time: every fixed pause of the program goes through here, so tests run without sleeping.
#pragma once

namespace tav {

class Clock {
 public:
  virtual ~Clock() = default;
  // A fixed pause; the whole program waits (the port keeps receiving in the background).
  virtual void Pause(double seconds) = 0;
  // Seconds since some fixed point, for rates and time-outs.
  virtual double Now() = 0;
};

}  // namespace tav
