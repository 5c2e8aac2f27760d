// The monitor's text replies and the version routine.
#include "board/monitor_texts.h"

#include "board/exchange.h"

namespace tav::board {
namespace {

constexpr size_t kLineWidth = 79;

// CHaddr = 0xFF54 (the "Prompt" system byte), CHbyte = 1, CHpntr = 0xFF54, CHcntr = 0, as
// little-endian words from 65320 on.
constexpr char kChVariables[] = {'\x54', '\xFF', '\x01', '\x00', '\x54', '\xFF', '\x00', '\x00'};

}  // namespace

std::optional<std::string> FetchExtendedVersion(Link& link, Failure* why) {
  return Query(link, "AVer.", LineEnd::kNone, 0.5, ReplyShape{0, true}, kExtendedVersionFailure,
               why);
}

std::optional<std::string> FetchDefinedWords(Link& link, Failure* why) {
  return Query(link, "AList,N.", LineEnd::kNone, 0.5, ReplyShape{0, true}, kDefinedWordsFailure,
               why);
}

std::string VersionRoutineCommand(const PubProTable& table) {
  return "E" + DecimalDigits(table[kWhoWho]) + ".H.";
}

std::string ChVariablesCommand() {
  return "D65320,8," + std::string(kChVariables, sizeof kChVariables);
}

bool RunVersionRoutine(Link& link, const PubProTable& table, size_t entriesRead,
                       const std::function<void(std::string_view)>& routineOutput, Failure* why) {
  if (entriesRead <= kWhoWho) return Fail(why, Fault::kTableUnread, kPubProListFailure, "E", 0, 0);
  Link routine = link;
  if (routineOutput) routine.output = routineOutput;
  const std::string command = VersionRoutineCommand(table);
  const unsigned long losses = link.port.LineLosses();
  // A routine whose output nobody reads (Ctrl-U) starts without waiting for a quiet line.
  if (!routineOutput && !link.checked) {
    SendUnread(link, command);
  } else if (!Send(link, command, why)) {
    return false;
  }
  if (link.checked) {
    // The routine's text, ended by its line end, is what the command is for.
    const auto printed = TakeReply(link, kVersionRoutineSeconds, ReplyShape{0, true},
                                   kVersionRoutineFailure, losses, why);
    if (!printed) {
      if (why) why->command = command;
      return false;
    }
    Output(routine, *printed);
    // The text ended with the quiet gap: the line is quiet for the "D" command already. The "D"
    // has no reply to tell apart, so what came since is the routine's too.
    if (const size_t late = link.port.Waiting(); late > 0) Output(routine, link.port.Take(late));
    link.port.Write(ChVariablesCommand());
    return true;
  }
  if (!routineOutput) {
    // Nobody reads the routine's output (Ctrl-U): the "D" command goes out after its half
    // second as it comes, the output that came meanwhile before it.
    link.clock.Pause(kVersionRoutineSeconds);
    SendUnread(link, ChVariablesCommand());
    return true;
  }
  link.clock.Pause(kVersionRoutineSeconds);
  // The routine's output of that half second goes the board output's way before the "D"
  // command (which waits for the line to be quiet first).
  return Send(routine, ChVariablesCommand(), why);
}

std::string MemoryViewCommand(std::string_view startText, std::string_view countText) {
  return "M4," + std::string(startText) + "," + std::string(countText) + ",0,0.";
}

std::string DumpRoutineCommand(const PubProTable& table) {
  return "E" + DecimalDigits(table[kDumpIt]) + ".";
}

std::string WithoutLineEnds(std::string_view reply) {
  std::string text;
  for (char c : reply)
    if (c != '\r' && c != '\n') text += c;
  return text;
}

std::vector<std::string> DefinedWordsLines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    if (text.size() <= kLineWidth) {
      // The list ends in a separator that gives way to the full stop; a piece too short to
      // hold one is left as it is.
      if (text.size() < 2)
        lines.emplace_back(text);
      else
        lines.push_back(std::string(text.substr(0, text.size() - 2)) + ".");
      return lines;
    }
    const size_t blank = text.substr(0, kLineWidth).rfind(' ');
    const size_t cut = blank == std::string_view::npos ? kLineWidth : blank + 1;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
}

std::vector<std::string> DefinedWordNames(std::string_view reply) {
  std::vector<std::string> names;
  std::string word;
  auto flush = [&] {
    const size_t first = word.find_first_not_of(' ');
    if (first != std::string::npos) {
      const size_t last = word.find_last_not_of(' ');
      names.push_back(word.substr(first, last - first + 1));
    }
    word.clear();
  };
  for (char c : reply) {
    if (c == ',' || c == '\r' || c == '\n') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return names;
}

}  // namespace tav::board
