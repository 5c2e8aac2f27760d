// The table of the commands for scripts: one row a command (its word, command line, --help
// and runner), and the look-ups of a command word.
#include "script/script_commands.h"

#include <algorithm>
#include <cctype>

#include "script/script_context.h"

namespace tav {

// The runners, each in the command's own file (script_WORD.cpp; run's in script_steps.cpp).
int RunReceive(ScriptContext& c);
int RunSend(ScriptContext& c);
int RunQuery(ScriptContext& c);
int RunBlock(ScriptContext& c);
int RunCapture(ScriptContext& c);
int RunReset(ScriptContext& c);
int RunSteps(ScriptContext& c);
int RunSleep(ScriptContext& c);

namespace {

// What every command that opens the port takes.
const std::vector<std::string> kLineOptions = {"--reset", "--no-reset", "--settle", "--wait-lock"};

// The list comes in by value, so the caller's own options stay first and the four shared ones
// follow. Rows that write their list without it, reset and sleep, take only what they name: reset
// has no --settle, for example.
std::vector<std::string> With(std::vector<std::string> options) {
  options.insert(options.end(), kLineOptions.begin(), kLineOptions.end());
  return options;
}

// RunBlock prepares an output file only when -o is given, and its PNG branch closes that file's
// descriptor and writes to its partial name. Png without a file name therefore has to end here, as
// a usage error before the port is opened.
std::string BlockCheck(ScriptOptions& o) {
  return o.format == "png" && o.output.empty() ? "block: --format png needs -o FILE" : "";
}

// The check does the parsing as well: the steps go into o.reset, which is what ResetBoard plays
// later. A runner that skipped it would find no steps there.
std::string ResetCheck(ScriptOptions& o) {
  std::string why;
  return board::ParseResetSteps(o.operands, o.reset, why) ? "" : "reset: " + why;
}

// Besides judging the operand, this stores it in o.seconds. It reads operands[0] without looking,
// which holds only because a check runs after the operands are counted and the sleep row asks for
// exactly one.
std::string SleepCheck(ScriptOptions& o) {
  double v = 0;
  // v is compared only when the operand could be read, and 3600 itself still passes.
  const bool good = SecondsOperand(o.operands[0], v) && v <= 3600;
  o.seconds = v;
  return good ? "" : "sleep: takes a number of seconds up to 3600, not '" + o.operands[0] + "'";
}

// How many single-letter edits (insert, delete, change, swap of two neighbours) turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits that turn the first i letters of a into the first j letters of
  // b. The extra row and column stand for the empty beginnings, so empty words need no case of
  // their own.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty beginning only deletes (this column) or inserts (the row below) are possible,
  // so the distance is the length itself.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      // The three ways are deleting a letter of a, inserting one of b, and changing or keeping the
      // last. The swap below is a fourth: for "sned" and "send", d[3][3] would be 2 by changes,
      // but "ne" against "en" gives d[1][1] + 1 = 1, and the final "d" keeps it at 1.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// The table is built on the first call and lives until the program ends, so pointers to its rows
// stay good. Designated initialisers must follow the order of ScriptCommand's fields, and a field
// left out takes the default there: no check, on the command line, a step of run, the usual
// settle.
const std::vector<ScriptCommand>& ScriptCommands() {
  static const std::vector<ScriptCommand> commands = {
      {.word = "receive",
       .operands = "DEVICE START COUNT FILE",
       .count = 3,
       .most = 3,
       .options = With({"--quiet", "--progress", "--board-output", "--timeout"}),
       .summary = "board memory into FILE",
       .help =
           "Reads COUNT bytes of board memory from START on (the monitor's U command) into FILE.\n"
           "The bytes are written to FILE.partial beside it, which is renamed to FILE once every\n"
           "byte has come; after a failure FILE.partial holds exactly the bytes that came, and\n"
           "FILE is never written. FILE is a regular file or does not exist (a symbolic link to\n"
           "a regular file writes the file it names); - writes to stdout.\n"
           "START is 0 to 65535, COUNT 1 to 65536, both decimal.\n",
       .run = RunReceive},
      {.word = "send",
       .operands = "DEVICE START FILE",
       .count = 2,
       .most = 2,
       .options = With({"--quiet", "--progress", "--board-output", "--data"}),
       .summary = "FILE into board memory",
       .help =
           "Writes FILE's bytes into board memory from START on (the monitor's D command with the\n"
           "file's size as its count); - reads stdin, and --data gives the bytes instead of FILE.\n"
           "START is 0 to 65535, decimal, and START plus the size is at most 65536.\n",
       .run = RunSend},
      {.word = "query",
       .operands = "DEVICE procedures|variables|version|extended-version|words",
       .count = 1,
       .most = 1,
       .options = With({"--json", "--board-output", "--timeout"}),
       .words = {"procedures", "variables", "version", "extended-version", "words"},
       .summary = "",
       .help =
           "Prints what the board tells: the public procedure table, the system variables, the\n"
           "monitor's version (its version routine), the extended version, or the defined words;\n"
           "as aligned text, or with --json as one JSON object.\n",
       .run = RunQuery},
      {.word = "block",
       .operands = "DEVICE START",
       .count = 1,
       .most = 1,
       .options = With({"--format", "-o", "--board-output", "--timeout"}),
       .summary = "512 bytes as tables, csv, json or png",
       .help =
           "Reads the 512 bytes from START on and prints them as the two tables of 256 bytes the\n"
           "session shows, or with --format csv or json as address and value; --format png -o "
           "FILE\n"
           "writes the graph as the session draws it (640 x 480). START is 0 to 65535, decimal.\n",
       .run = RunBlock,
       .check = BlockCheck},
      {.word = "capture",
       .operands = "DEVICE",
       .count = 0,
       .most = 0,
       .options =
           With({"--send", "--until", "--until-regex", "--fail-on", "--seconds", "-o", "--json"}),
       .summary = "the board's output, byte for byte",
       .help =
           "Copies what the board sends to stdout (or -o FILE) byte for byte, until one of the\n"
           "--until texts (or the --until-regex) has come, a --fail-on text has come, --seconds\n"
           "have passed, the line is lost, or SIGINT or SIGTERM. With --json the text comes in "
           "the\n"
           "result instead, with what ended the capture.\n",
       .run = RunCapture,
       .settleSeconds = 0},  // a capture wants what the board sends
      {.word = "reset",
       .operands = "DEVICE dtr|rts|break[:MS]...",
       .count = 1,
       .most = 1000,
       .options = {"--no-reset", "--json", "--wait-lock"},
       .summary = "the board reset from its line",
       .help =
           "Resets the board from its line, in the order given: dtr or rts pulsed low for MS\n"
           "milliseconds (default 100), break a break of MS. A pseudo-terminal and a tcp:// line\n"
           "have no modem lines: the command then fails with status 9 and says so.\n",
       .run = RunReset,
       .check = ResetCheck,
       .settleSeconds = 0},  // a reset sends nothing that a banner could spoil
      {.word = "run",
       .operands = "DEVICE [FILE|-]",
       .count = 0,
       .most = 1,
       .options = With({"--keep-going", "--progress", "--board-output"}),
       .summary = "many steps on one opening, JSON results",
       .help =
           "Runs the steps of FILE (or standard input), one a line, on one opening of the port:\n"
           "the commands' words and options without DEVICE (reset dtr:200, capture --until '> ',\n"
           "send 8192 fw.bin, receive 8192 4096 back.bin, query version, block 4096, sleep 0.5);\n"
           "a line starting with # is a comment. Writes one JSON result a line for each step as\n"
           "it ends and stops at the first failing step with its status, unless --keep-going.\n"
           "A lost line ends the run.\n",
       .run = RunSteps,
       .inRun = false},
      {.word = "sleep",
       .operands = "SECONDS",
       .count = 1,
       .most = 1,
       .options = {},
       .summary = "",
       .help = "Waits SECONDS (a step of run).\n",
       .run = RunSleep,
       .check = SleepCheck,
       .onCommandLine = false},
  };
  return commands;
}

// The match is exact and in lower case. With step set, "run" is not found, so a run cannot hold
// another run; without it, "sleep" is not found.
const ScriptCommand* FindScriptCommand(std::string_view word, bool step) {
  for (const ScriptCommand& c : ScriptCommands())
    if (word == c.word && (step ? c.inRun : c.onCommandLine)) return &c;
  return nullptr;
}

// False for sleep, which is only a step.
bool IsScriptCommand(std::string_view word) {
  return FindScriptCommand(word, false) != nullptr;
}

// Returns the first row within reach in table order, not the nearest one, so the order of the rows
// can decide a tie. A word already spelled right is at distance 0 and comes back as itself.
std::string NearScriptCommand(std::string_view word) {
  // With so few letters a single edit is a large part of the word, and something starting with a
  // dash is an option, not a command.
  if (word.size() < 3 || word.starts_with("-")) return {};
  std::string lower(word);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char from 0x80 on can have.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const ScriptCommand& c : ScriptCommands()) {
    const std::string_view w = c.word;
    // Long words allow two edits, words of up to five letters one: "recieve" reaches "receive"
    // with one swap, while "sand" reaches "send" but "sad" does not.
    if (c.onCommandLine && EditDistance(lower, w) <= (w.size() > 5 ? 2u : 1u))
      return std::string(w);
  }
  return {};
}

}  // namespace tav
