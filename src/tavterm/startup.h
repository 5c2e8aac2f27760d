// The start of the program: the title box and the first lines of the start-up screen.
#pragma once

namespace tav {

struct Session;

// Runs the program in the session and returns its exit status.
int RunTavterm(Session& s);

}  // namespace tav
