// The process's signal self-pipe: window size changes and the signals that end the program
// (SIGTERM, SIGHUP, SIGINT) write their number into a pipe that every blocking wait polls.
#pragma once

namespace tav::signal_pipe {

// Installs the handlers (once; later calls do nothing). Must run before ncurses starts, so that
// ncurses leaves these signals to us.
void Install();
// The end to poll for reading; -1 before Install().
int ReadFd();

struct Seen {
  bool resized = false;
  int endSignal = 0;  // the first ending signal seen, or 0
};
// Takes everything waiting in the pipe.
Seen Drain();

}  // namespace tav::signal_pipe
