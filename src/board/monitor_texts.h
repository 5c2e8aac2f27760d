// The monitor's text replies: the extended version ("AVer."), the defined words
// ("AList,N."), and the version routine (Ctrl-U's "E<WhoWho>.H." and the CH variables after it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_link.h"
#include "board/monitor_tables.h"

namespace tav::board {

inline constexpr const char* kExtendedVersionFailure = "Receive Error: Ext-A Version";
inline constexpr const char* kDefinedWordsFailure = "Receive Error: Defined Words";
inline constexpr const char* kVersionRoutineFailure = "Receive Error: Version routine";
inline constexpr double kVersionRoutineSeconds = 0.5;
// The procedure table's entries of the version routine and the dump routine.
inline constexpr size_t kDumpIt = 4;
inline constexpr size_t kWhoWho = 5;

// "AVer.", 0.5 s (checked: until its line end): the reply as it came.
std::optional<std::string> FetchExtendedVersion(Link& link, Failure* why);
// "AList,N.", 0.5 s (checked: until its last line end): the reply as it came.
std::optional<std::string> FetchDefinedWords(Link& link, Failure* why);

// "E<entry 5>.H." (WhoWho, the version routine); after kVersionRoutineSeconds (checked: once
// the routine's text has come to its line end) "D65320,8," and the 8 bytes that point the CH
// system variables at the prompt byte. The routine's output, and whatever came before the "D"
// command went out, is handed to `routineOutput` (the link's output when empty). Nothing is
// sent when entry 5 was never read from the board (`entriesRead`, see FetchPubPro):
// kTableUnread. False when a command was withheld, or checked, when the routine's text did not
// come whole.
bool RunVersionRoutine(Link& link, const PubProTable& table, size_t entriesRead,
                       const std::function<void(std::string_view)>& routineOutput, Failure* why);
// The first of those commands, and the second with its data bytes.
std::string VersionRoutineCommand(const PubProTable& table);
std::string ChVariablesCommand();

// The memory view: "M4,<start>,<count>,0,0." (the texts as given) sets the dump's range, and
// "E<entry 4>." (DumpIt) runs the board's dump routine at once after it.
std::string MemoryViewCommand(std::string_view startText, std::string_view countText);
std::string DumpRoutineCommand(const PubProTable& table);

// The text with every CR and LF removed, wherever they stand.
std::string WithoutLineEnds(std::string_view reply);
// The lines of the defined-words list: at most 79 characters each, broken after the last blank
// among the first 79 (the blank stays on the line); the last two characters of the whole text
// give way to ".". A stretch of 79 characters without a blank is broken hard after 79, and a
// last piece of fewer than two characters is kept as it is.
std::vector<std::string> DefinedWordsLines(std::string_view text);
// The defined words themselves: the list split at its separators (", " and line ends), blanks
// around a word removed, empty pieces left out.
std::vector<std::string> DefinedWordNames(std::string_view reply);

}  // namespace tav::board
