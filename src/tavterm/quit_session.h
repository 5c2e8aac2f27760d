// Quitting: the quit keys close every channel, the termination screen offers the information
// screen for 2 seconds, and the session unwinds to the start-up routine.
#pragma once

namespace tav {

struct Session;

// Thrown at the end of a regular quit; the start-up routine catches it and returns 0.
struct QuitRequested {};

// ^Q and ESC: closes every open channel (the files and the port), then QuitSession.
[[noreturn]] void QuitKey(Session& s);
// Asks "Quit tavterm? y/n" on row 25 and waits for the answer: whether it was y (or Y).
bool QuitConfirmed(Session& s);
// The termination screen, F1 for the information screen within 2 seconds, a cleared screen;
// does not return (throws QuitRequested).
[[noreturn]] void QuitSession(Session& s);

}  // namespace tav
