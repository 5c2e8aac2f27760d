// When the terminal loop draws a frame: at once whenever the terminal is up to date (a typed key,
// the board's output at its own rate); only a backlog is gathered, a display refresh apart.
#pragma once

#include <array>
#include <cstddef>

namespace tav {

class FramePace {
 public:
  // Frames held back for a backlog go out at most this far apart: one display refresh.
  static constexpr double kInterval = 0.016;
  // A take of this many bytes or more is a backlog: the line brought more than a frame shows.
  static constexpr size_t kBacklogBytes = 1024;
  // Output that asks for this many frames within one interval comes faster than frames are
  // worth writing: it is a backlog too. A board at 9600 baud asks for about 15.
  static constexpr int kBusyFrames = 32;

  FramePace();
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
  bool gather_ = false;  // the owed frame gathers a backlog
  // Gathering goes on while the frames held back keep finding a backlog.
  bool backlog_ = false;
  int takes_ = 0;  // takes since the last frame
  double lastFrame_ = -1e9;
  // The times of the latest frames that output asked for, oldest first at next_.
  std::array<double, kBusyFrames> asked_{};
  int next_ = 0;
};

}  // namespace tav
