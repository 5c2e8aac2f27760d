// The bash completion (docs/completion/tavterm.bash) held to the table of the commands for
// scripts: the command words, each command's options and query's words, as bash completes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "script/script_commands.h"

namespace tav {
namespace {

// The completion's replies for the words typed so far (the last one being completed).
std::set<std::string> Completed(const std::vector<std::string>& words) {
  std::string command =
      "bash -c '. \"$0\"; shift; COMP_WORDS=(\"$@\"); "
      "COMP_CWORD=$(($# - 1)); _tavterm; printf \"%s\\n\" \"${COMPREPLY[@]}\"' " +
      std::string(TAV_SOURCE_DIR) + "/docs/completion/tavterm.bash _";
  for (const std::string& w : words) command += " '" + w + "'";
  std::set<std::string> replies;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return replies;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    std::string reply(line);
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    if (!reply.empty()) replies.insert(reply);
  }
  ::pclose(out);
  return replies;
}

TEST(ScriptCompletion, OffersEveryCommandWordOfTheTable) {
  for (const ScriptCommand& c : ScriptCommands()) {
    const std::set<std::string> got = Completed({"tavterm", c.word});
    EXPECT_EQ(got.count(c.word), c.onCommandLine ? 1u : 0u) << c.word;
  }
}

TEST(ScriptCompletion, OffersEachCommandsOptionsAsTheTableHasThem) {
  for (const ScriptCommand& c : ScriptCommands()) {
    if (!c.onCommandLine) continue;
    // The options as the completion spells them: both names of -q and -o, --progress's value.
    std::set<std::string> options = {"-h", "--help"};
    for (const std::string& o : c.options) {
      if (o == "--quiet") options.insert("-q");
      if (o == "-o") options.insert("--output");
      options.insert(o == "--progress" ? "--progress=json" : o);
    }
    EXPECT_EQ(Completed({"tavterm", c.word, "-"}), options) << c.word;
  }
}

TEST(ScriptCompletion, OffersTheWordsAnOperandTakes) {
  for (const ScriptCommand& c : ScriptCommands()) {
    if (!c.onCommandLine || c.words.empty()) continue;
    EXPECT_EQ(Completed({"tavterm", c.word, "/dev/x", ""}),
              std::set<std::string>(c.words.begin(), c.words.end()))
        << c.word;
  }
}

}  // namespace
}  // namespace tav
