// The command lines of the commands for scripts, and their --help texts.
#pragma once

#include <string>
#include <vector>

#include "board/line_reset.h"

namespace tav {

struct ScriptOptions {
  std::string command;                // the command's word (its row in ScriptCommands)
  std::string device;                 // the first operand
  std::vector<std::string> operands;  // the rest
  bool help = false;
  bool quiet = false;
  bool json = false;
  std::string boardOutput;  // --board-output FILE: board output raw into FILE
  std::string format = "table";
  std::string output;                   // -o FILE
  std::string send;                     // capture --send, escapes turned into bytes
  std::string until;                    // capture's first --until, escapes turned into bytes
  std::vector<std::string> untils;      // every --until, in the order given
  std::string untilRegex;               // capture --until-regex (POSIX extended), or empty
  std::vector<std::string> failOn;      // capture --fail-on, escapes turned into bytes
  bool hasUntil = false;                // an --until or --until-regex was given
  std::vector<board::ResetStep> reset;  // --reset: the line reset right after the opening
  bool noReset = false;                 // --no-reset: DTR and RTS left as they are
  bool progressJson = false;            // --progress=json: progress as JSON lines on stderr
  bool keepGoing = false;               // run --keep-going
  std::string data;                     // send --data: the bytes, from base64
  bool hasData = false;
  double seconds = -1;  // capture --seconds; below 0: none
  double timeout = 3;   // receive: the longest silence of the board; the others: see below
  bool timeoutGiven = false;
  double settle = -1;   // --settle: seconds of quiet after the opening (below 0: default)
  double waitLock = 0;  // --wait-lock: seconds to wait for a held port
  std::string error;    // a usage error, or empty
};

// The command's arguments (the first is the command word), read as its row of the command table
// (script_commands.h) says. A step of `run` has no DEVICE
// (`withDevice` false); `sleep SECONDS` is a step too.
ScriptOptions ParseScriptOptions(const std::vector<std::string>& args, bool withDevice = true);
// A step's line split into words as a shell splits them: blanks between words, '...' and "..."
// quoting, a backslash keeping the next character. False with `error` for an open quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error);
// The --help text of a command of its own (empty for any other word).
std::string ScriptUsage(const std::string& command);
// A number of seconds, 0 to 10^7 (--timeout, --seconds, --wait-lock, sleep's); false when
// `text` is none.
bool SecondsOperand(const std::string& text, double& value);
// C-style escapes (\r \n \t \e \a \b \f \v \0 \\ \" \' \xHH \NNN) turned into their bytes; false
// with `error` set for an unknown or unfinished one.
bool Unescape(const std::string& text, std::string& bytes, std::string& error);

}  // namespace tav
