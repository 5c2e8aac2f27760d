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

// What a real pause keeps serving while the program waits: the user's terminal, whose events
// (a size change, an ending signal) arrive on a descriptor and are handled as they come.
class PauseEvents {
 public:
  virtual ~PauseEvents() = default;
  // Brings the screen up to date, so the user sees what the pause is for.
  virtual void Present() = 0;
  // Readable while events wait, or -1.
  virtual int EventFd() const = 0;
  // Handles the waiting events; an ending signal ends the program from here.
  virtual void HandleEvents() = 0;
  // An ending signal came that the waits of the line give way to at once, leaving the ending
  // to their caller (the commands for scripts); the terminal's end the program in HandleEvents.
  virtual bool Ending() { return false; }
  // Takes in the keys typed (kept for later) and says whether a quit key (Ctrl-Q, ESC) is among
  // them: a long wait of the line (a connect, a write on a network that takes nothing) then ends
  // the program. Asked at every look of such a wait.
  virtual bool QuitKeyTyped() { return false; }
};

}  // namespace tav
