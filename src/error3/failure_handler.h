// The program's one failure handler: handled file and device codes are acknowledged in place;
// every other code goes to the fatal error screen, which ends the program.
#pragma once

#include <string_view>

#include "platform/failure.h"

namespace tav {

struct Session;

class FailureHandler : public FailureSink {
 public:
  explicit FailureHandler(Session& s);
  // Stores the code in lastFileError; a handled code shows its bars and returns after the key;
  // any other code does not return.
  void HandleFailure(int code) override;

 private:
  Session& s_;
  bool atWork_ = false;
};

// The message of a handled code, or nullptr when the code is not one of them.
const char* HandledFailureMessage(int code);
// The two bars and the wait for a key, in the current text window.
void AcknowledgeFailure(Session& s, std::string_view message);
// The banner and the fatal error screen; does not return (throws ProgramEnd).
[[noreturn]] void AbortUnrecoverable(Session& s, int code);
[[noreturn]] void ShowFatalError(Session& s, int code);

}  // namespace tav
