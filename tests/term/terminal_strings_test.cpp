// The terminal's strings as read from terminfo: never with padding in them (old descriptions
// such as vt100's carry delays like $<5>, which would be text on the screen), and the cursor
// movement formatted as tparm would.
#include "term/terminal_strings.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <string>

namespace tav {
namespace {

TEST(TerminalStrings, HaveNoPaddingAndMoveTheCursorAsTparmWould) {
  for (const char* term : {"vt100", "xterm-256color", "linux", "screen-256color"}) {
    SCOPED_TRACE(term);
    TerminalStrings t;
    if (!TerminalStrings::Load(term, -1, t)) continue;  // not installed here
    for (const std::string* s :
         {&t.cup, &t.sgr0, &t.bold, &t.rev, &t.clear, &t.csr, &t.smacs, &t.rmacs, &t.ind, &t.ri}) {
      EXPECT_EQ(s->find("$<"), std::string::npos) << *s;
    }
    for (const auto& [row, col] : {std::pair{0, 0}, {2, 4}, {23, 79}, {99, 199}}) {
      std::string moved;
      t.MoveTo(row, col, moved);
      std::string want = tiparm(t.cup.c_str(), row, col);
      EXPECT_EQ(moved, want) << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace tav
