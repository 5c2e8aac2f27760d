// The exit statuses of the commands for scripts.
#pragma once

namespace tav {

enum ScriptStatus : int {
  kScriptDone = 0,           // the command did all it was asked
  kScriptPortFailed = 1,     // the port would not open
  kScriptUsage = 2,          // the command line was wrong
  kScriptNoAnswer = 3,       // the board did not answer, or answered short
  kScriptStillSending = 4,   // the board was still sending when a command was to go out
  kScriptLineLost = 5,       // the line was lost
  kScriptFileError = 6,      // a file could not be read or written
  kScriptUntilMissed = 7,    // capture's --until text did not come
  kScriptNoLineControl = 9,  // the line could not be reset: no modem lines or break, or refused
  kScriptFailOnSeen = 10,    // a capture --fail-on text came
  kScriptSignalled = 128,    // plus the signal's number: ended by SIGINT or SIGTERM
};

}  // namespace tav
