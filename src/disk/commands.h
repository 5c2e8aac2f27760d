// The disk commands of the terminal loop.
#pragma once

namespace tav {

struct Session;

// A command key's handler returns whether the key then goes to the board (only Ctrl-C's does).

// Ctrl-R and Ctrl-T: each dialog with the distant echo off while it runs and back as it was
// after it.
bool ReceiveToDiskCommand(Session& s);
bool TransmitFromDiskCommand(Session& s);
bool SessionLogCommand(Session& s);  // Ctrl-L
bool CloseLogCommand(Session& s);    // Ctrl-C
bool DirectoryCommand(Session& s);   // Ctrl-F

}  // namespace tav
