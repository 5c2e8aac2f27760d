// When the terminal loop draws a frame: at once for a typed key and for output after a pause,
// at most once per interval while output keeps coming.
#pragma once

#include <cstddef>

namespace tav {

class FramePace {
 public:
  // At most one frame per this many seconds while the board's output keeps coming.
  static constexpr double kInterval = 0.04;
  // Output of at most this many bytes after the line was quiet this long is a lone echo, drawn
  // at once even soon after the last frame.
  static constexpr size_t kEchoBytes = 16;
  static constexpr double kEchoQuiet = 0.005;

  // The board's output of `bytes` taken at `now` (seconds, any fixed origin).
  void Output(double now, size_t bytes);
  // A typed key has changed the screen (its echo, its command): drawn at once.
  void Typed() { pending_ = urgent_ = true; }
  // Seconds from `now` until the frame that is owed is due (0: now), or -1 when none is owed.
  double DueIn(double now) const;
  void Drawn(double now);

 private:
  bool pending_ = false;
  bool urgent_ = false;
  bool lone_ = false;  // the owed frame's output came after a quiet line
  size_t bytes_ = 0;   // output since the last frame
  double lastFrame_ = -1e9;
  double lastOutput_ = -1e9;
};

}  // namespace tav
