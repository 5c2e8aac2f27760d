// The command lines of the commands for scripts, and their --help texts.
#pragma once

#include <string>
#include <vector>

namespace tav {

// The quiet after the port opens that a board's boot banner over a network server needs.
inline constexpr double kDefaultSettleSeconds = 0.5;

struct ScriptOptions {
  std::string command;                // receive, send, query, block, capture
  std::string device;                 // the first operand
  std::vector<std::string> operands;  // the rest
  bool help = false;
  bool quiet = false;
  bool json = false;
  std::string boardOutput;  // --board-output FILE: board output raw into FILE
  std::string format = "table";
  std::string output;  // -o FILE
  std::string send;    // capture --send, escapes turned into bytes
  std::string until;   // capture --until, escapes turned into bytes
  bool hasUntil = false;
  double seconds = -1;  // capture --seconds; below 0: none
  double timeout = 3;   // receive: the longest silence of the board; the others: see below
  bool timeoutGiven = false;
  double settle = -1;   // --settle: seconds of quiet after the opening (below 0: default)
  double waitLock = 0;  // --wait-lock: seconds to wait for a held port
  std::string error;    // a usage error, or empty
};

// The command's arguments (the first is the command word).
ScriptOptions ParseScriptOptions(const std::vector<std::string>& args);
// The --help text of a command.
std::string ScriptUsage(const std::string& command);
// C-style escapes (\r \n \t \e \a \b \f \v \0 \\ \" \' \xHH \NNN) turned into their bytes; false
// with `error` set for an unknown or unfinished one.
bool Unescape(const std::string& text, std::string& bytes, std::string& error);

}  // namespace tav
