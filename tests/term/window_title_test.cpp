// Which terminals get a title (those that keep a title stack), and the title's bytes.
#include "term/window_title.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(WindowTitle, OnlyTerminalsWithATitleStack) {
  const struct {
    const char *term, *tmux, *vte;
    bool stack;
  } cases[] = {
      {"xterm", nullptr, nullptr, true},
      {"xterm-256color", nullptr, nullptr, true},  // also VTE's and many others' name
      {"xterm-kitty", nullptr, nullptr, true},
      {"tmux-256color", nullptr, nullptr, true},
      {"screen-256color", "/tmp/tmux-1000/default,42,0", nullptr, true},  // tmux's default
      {"screen-256color", nullptr, nullptr, false},                       // GNU screen
      {"screen", "", nullptr, false},
      {"vt220", nullptr, "7200", true},  // a VTE terminal under another name
      {"linux", nullptr, nullptr, false},
      {"linux", nullptr, "", false},
      {"vt100", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeepsTitleStack(c.term, c.tmux, c.vte), c.stack)
        << (c.term ? c.term : "(no TERM)") << " TMUX=" << (c.tmux ? c.tmux : "-");
  }
}

TEST(WindowTitle, ControlCharactersInTheTitleAreEscaped) {
  EXPECT_EQ(TitleBytes("tavterm: COM1 (/dev/ttyS0)"), "\x1b]2;tavterm: COM1 (/dev/ttyS0)\x07");
  EXPECT_EQ(TitleBytes("tavterm: /dev/x\x1b]0;y\x07"), "\x1b]2;tavterm: /dev/x\\e]0;y\\a\x07");
}

}  // namespace
}  // namespace tav
