// The program's one failure handler: handled file and device codes are acknowledged in place;
// every other code goes to the fatal error screen, which ends the program.
#pragma once

#include <string>
#include <string_view>

#include "ports/failure.h"

namespace tav {

struct Session;

// Exit status when the fatal error screen ends the program.
inline constexpr int kFatalStatus = 1;
// Exit status when the program ends at once with a one-line report (a failure while the handler
// is at work, or a fault of the program's own machinery, codes 241-255).
inline constexpr int kReportStatus = 2;

class FailureHandler : public FailureSink {
 public:
  explicit FailureHandler(Session& s);
  // Stores the code in lastFileError; a handled code shows its bars and returns after the key;
  // any other code does not return.
  void HandleFailure(int code) override;
  // A handled code's bars with the note on the line under them.
  void HandleFailureWithNote(int code, const std::string& note) override;

 private:
  Session& s_;
  bool atWork_ = false;
  int firstCode_ = 0;  // the failure the handler is at work on
};

// The message of a handled code, or nullptr when the code is not one of them.
const char* HandledFailureMessage(int code);
// The two bars and the wait for a key, in the current text window; a note, when there is one,
// stands on the line under them.
void AcknowledgeFailure(Session& s, std::string_view message, std::string_view note = {});
// The banner and the fatal error screen; does not return (throws ProgramEnd).
[[noreturn]] void AbortUnrecoverable(Session& s, int code);
[[noreturn]] void ShowFatalError(Session& s, int code);

// The one-line report that ends the program without the fatal screen.
std::string FailureReport(int code);
std::string NestedFailureReport(int code, int firstCode);

}  // namespace tav
