// The exit statuses of the commands for scripts.
#pragma once

namespace tav {

enum ScriptStatus : int {
  kScriptDone = 0,           // the command did all it was asked
  kScriptPortFailed = 1,     // the device does not exist, or the server cannot be reached
  kScriptUsage = 2,          // the command line was wrong (a malformed DEVICE too)
  kScriptNoAnswer = 3,       // no answer, a short or long one, or bytes before the command
  kScriptStillSending = 4,   // the board was still sending when a command was to go out
  kScriptLineLost = 5,       // the line was lost
  kScriptFileError = 6,      // a file could not be read or written
  kScriptUntilMissed = 7,    // capture's --until text did not come
  kScriptPortHeld = 8,       // the port is held by another program
  kScriptNoLineControl = 9,  // the line could not be reset: no modem lines or break, or refused
  kScriptFailOnSeen = 10,    // a capture --fail-on text came
  kScriptSignalled = 128,    // plus the signal's number: ended by an ending signal
};

}  // namespace tav
