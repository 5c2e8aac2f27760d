// The terminal's answers taken out of the key bytes: every typed key kept, in order, however the
// reads cut the bytes.
#include "term/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tav {
namespace {

TEST(TerminalAnswers, AnswersLeaveTheKeysAndTheKeysStay) {
  struct Case {
    const char* what;
    // Each string goes to one Take call, so a sequence split across strings tests what is kept
    // between calls: of "a\x1b[?6", "2;4;22", "cb", the c ends the answer and b is a key again.
    std::vector<std::string> reads;
    std::string keys;
    std::string answers;
  };
  const Case cases[] = {
      {"keys alone", {"ab\r"}, "ab\r", ""},
      {"keys typed before and after both answers",
       {"x\x1b[6;16;8t\x1b[?62;22cy"},
       "xy",
       "\x1b[6;16;8t\x1b[?62;22c"},
      {"an answer cut by the reads", {"a\x1b[?6", "2;4;22", "cb"}, "ab", "\x1b[?62;4;22c"},
      {"a cell size cut after its start", {"\x1b[6", ";20;10t"}, "", "\x1b[6;20;10t"},
      {"Ctrl-PgDn, which starts as a cell size does", {"\x1b[6;5", "~q"}, "\x1b[6;5~q", ""},
      {"PgDn and arrow keys", {"\x1b[6~\x1b[A\x1bOP"}, "\x1b[6~\x1b[A\x1bOP", ""},
      {"a lone ESC at the end goes on to the decoder", {"a\x1b"}, "a\x1b", ""},
      {"ESC [ at the end too", {"\x1b["}, "\x1b[", ""},
      {"a private sequence that is no DA1 answer", {"\x1b[?1;2R"}, "\x1b[?1;2R", ""},
  };
  for (const Case& c : cases) {
    // A new object for each case, because unfinished sequences and collected answers carry over
    // from one Take to the next.
    TerminalAnswers t;
    std::string keys;
    // Only the joined keys are compared, not which read returned them; nothing is flushed after
    // the last read, so a trailing ESC must already have come out of Take.
    for (const std::string& r : c.reads) keys += t.Take(r);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(t.Answers(), c.answers) << c.what;
  }
}

// While the answer is awaited, its start is held however the reads cut it and however long the
// rest takes; the wait given up, what was held is keys; the DA1 answer ends the wait.
TEST(TerminalAnswers, AnAwaitedAnswerIsHeldFromItsEscape) {
  for (const char* cut : {"\x1b", "\x1b["}) {
    TerminalAnswers t;
    t.Await();
    EXPECT_EQ(t.Take(cut), "") << cut;
    EXPECT_EQ(t.Take(std::string("\x1b[?62;4;22c").substr(std::string(cut).size()) + "k"), "k");
    EXPECT_EQ(t.Answers(), "\x1b[?62;4;22c");
    EXPECT_FALSE(t.Awaiting());
    EXPECT_EQ(t.Take("\x1b["), "\x1b[") << "no longer awaited";
  }
  TerminalAnswers t;
  t.Await();
  EXPECT_EQ(t.Take("a\x1b["), "a");
  EXPECT_EQ(t.GiveUp(), "\x1b[");
  EXPECT_FALSE(t.Awaiting());
  EXPECT_EQ(t.Take("?62c"), "?62c");
}

}  // namespace
}  // namespace tav
