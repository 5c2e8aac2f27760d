// Whether the program can run on the terminal it was started on, asked before anything is sent
// to it.
#pragma once

namespace tav {

// Throws ProgramEnd (status 1, a one-line report) when standard input and output are not a
// terminal, when the terminal type (TERM) is unknown, or when the terminal cannot place its
// cursor (no cup in its terminfo entry, as for TERM=dumb).
void CheckTerminal();

}  // namespace tav
