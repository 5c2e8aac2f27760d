// The commands for scripts and CI: receive, send, query, block, capture, reset and run, run from
// the command line against a board without a screen, and the steps of a run. Each command is one
// row of the table (script_commands.cpp): its word, its command line, its --help and its runner;
// the dispatch, the command lines, the --help texts and tavterm --help read the table, and a
// test holds the bash completion to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct ScriptContext;
struct ScriptOptions;

// The quiet after the port opens that a board's boot banner over a network server needs.
inline constexpr double kDefaultSettleSeconds = 0.5;

struct ScriptCommand {
  const char* word;
  const char* operands;  // for the usage line: "DEVICE START COUNT FILE"
  size_t count;          // operands after DEVICE
  size_t most;           // the most operands after DEVICE
  // Each option by its long name ("-o" for -o and --output, "--quiet" for -q too).
  std::vector<std::string> options;
  // The words the first operand after DEVICE is one of; empty: any.
  std::vector<std::string> words = {};
  const char* summary;  // its line in tavterm --help (after the usage line), or ""
  const char* help;     // what its --help says under the usage line
  // Runs the command once its command line is read: its own checks, then the port opened,
  // then the exchange; returns the exit status (see ScriptStatus).
  int (*run)(ScriptContext&);
  // What else the command line must be once its operands are counted: the usage error, or
  // empty. Null: nothing.
  std::string (*check)(ScriptOptions&) = nullptr;
  bool onCommandLine = true;  // a command of its own (sleep is only a step)
  bool inRun = true;          // a step of run (run is not)
  // The quiet after the opening, unless --settle says.
  double settleSeconds = kDefaultSettleSeconds;
};

// Every command, in the order tavterm --help lists them.
const std::vector<ScriptCommand>& ScriptCommands();
// The row of `word`, or nullptr; `step` looks for a step of run, else a command of its own.
const ScriptCommand* FindScriptCommand(std::string_view word, bool step);

// Whether the program's first argument names one of the commands.
bool IsScriptCommand(std::string_view word);

// The command word `word` is one letter or two away from (a misspelling), or empty.
std::string NearScriptCommand(std::string_view word);

// Runs the command the arguments name (the first is the command word) and returns the exit
// status: see ScriptStatus.
int RunScriptCommand(const std::vector<std::string>& args);

}  // namespace tav
