// The process's signal self-pipe: window size changes and every signal whose default is to end
// the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE, the real-time signals, ...)
// write their number into a pipe that every blocking wait polls.
#pragma once

#include <termios.h>

#include <string>

namespace tav::signal_pipe {

// Installs the handlers (once a process; later calls in the same process do nothing, a forked
// child gets a pipe and a timer of its own). Throws ProgramEnd when the pipe cannot be made.
void Install();
// Returns the end to poll for reading; -1 before Install().
int ReadFd();

struct Seen {
  bool resized = false;
  bool resumed = false;      // the program went on after a stop: the terminal is to be taken again
  bool screenTaken = false;  // ... and the resume already took its screen (the take bytes)
  int endSignal = 0;         // the first ending signal seen, or 0
};
// Takes everything waiting in the pipe.
Seen Drain();

// Sets the last resort for a wait that no poll sees (a write blocked inside the kernel, a
// library's own loop): once an ending signal came while a terminal is to be restored, the program
// has kEndLimitMs to end by itself; after that the signal handler sets the terminal's modes back to
// `modes`, sends `resetBytes` if the terminal takes them at once, and ends the process with
// 128 + the signal. The limit is a POSIX timer on a real-time signal that carries a value of the
// process's own, which no signal sent from outside has. The output the terminal has not read yet
// is dropped first (a stalled terminal), so that the reset bytes reach it.
//
// A stop (SIGTSTP) gives the terminal back the same way. When the program goes on in the
// terminal's foreground, `programModes` are set again and `takeBytes` (the program's screen)
// written, then the pipe says `resumed`; a program resumed in the background (bg, kill) touches
// nothing and stops again, and one that got an ending signal meanwhile leaves the terminal as
// given back (GivenBack).
inline constexpr int kEndLimitMs = 800;
void SetTerminalToRestore(int fd, const termios& modes, const termios& programModes,
                          const std::string& resetBytes, const std::string& takeBytes = {});
// Returns how many stops there were; a write that sees the count change stops writing what it began
// before the stop (the resume draws everything again).
unsigned Stops();
// Returns whether a stop gave the terminal back and the program has not taken it again: then
// the terminal is the shell's, and the program writes nothing more to it, nor sets its modes.
bool GivenBack();
// Tells the signal pipe that the terminal was given back: the last resort no longer touches it,
// and a signal that already came no longer hurries the end.
void TerminalRestored();

}  // namespace tav::signal_pipe
