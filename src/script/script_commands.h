// The commands for scripts and CI: receive, send, query, block and capture, run from the
// command line against a board without a screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

// Whether the program's first argument names one of the commands.
bool IsScriptCommand(std::string_view word);

// The command word `word` is one letter or two away from (a misspelling), or empty.
std::string NearScriptCommand(std::string_view word);

// Runs the command the arguments name (the first is the command word) and returns the exit
// status: see ScriptStatus.
int RunScriptCommand(const std::vector<std::string>& args);

}  // namespace tav
