// How platform operations hand a failure code to the program's one failure handler, and the
// exception that carries the end of the program back to main.
#pragma once

#include <string>

namespace tav {

// Receives every failure code that a file, directory, port or run-time operation raises. For a
// code it reports in place it returns after the user's acknowledgement, and the failed operation
// then has no effect; for every other code it does not return (it throws ProgramEnd).
class FailureSink {
 public:
  virtual ~FailureSink() = default;
  virtual void HandleFailure(int code) = 0;
  // The same, with one more line for the user under the message (say, the names a typed one could
  // have meant); a sink without room for it handles the code alone.
  virtual void HandleFailureWithNote(int code, const std::string& note) {
    (void)note;
    HandleFailure(code);
  }
};

// Thrown to end the program; only main catches it, restores the terminal and exits with status.
// `report` is a line for standard error after the terminal is restored (may be empty).
struct ProgramEnd {
  int status = 0;
  std::string report;
};

}  // namespace tav
