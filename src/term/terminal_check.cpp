// Checks that standard input and output are a terminal with a terminfo entry that has cursor
// addressing, without sending the terminal anything.
#include "term/terminal_check.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ports/failure.h"

namespace tav {

void CheckTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ProgramEnd{1, "tavterm: standard input and output must be a terminal"};
  }
  const char* type = std::getenv("TERM");
  const std::string name = type != nullptr ? type : "";
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    throw ProgramEnd{1, "tavterm: this terminal type is unknown (TERM=" + name + ")"};
  }
  char* cup = tigetstr(const_cast<char*>("cup"));
  // tigetstr says "not a string capability" with (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
  del_curterm(cur_term);
  if (!addressable) {
    throw ProgramEnd{1, "tavterm: this terminal (TERM=" + name +
                            ") cannot place the cursor; tavterm needs one with cursor addressing"};
  }
}

}  // namespace tav
