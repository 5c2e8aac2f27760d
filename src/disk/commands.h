// The disk commands of the terminal loop.
#pragma once

namespace tav {

struct Session;

// A command key's handler returns whether the key then goes to the board (only Ctrl-C's does).

// Ctrl-R and Ctrl-T as the dispatch runs them: the flag handling around each dialog.
bool ReceiveToDiskKey(Session& s);
bool TransmitFromDiskKey(Session& s);
void ReceiveToDiskCommand(Session& s);
void TransmitFromDiskCommand(Session& s);
bool SessionLogCommand(Session& s);  // Ctrl-L
bool CloseLogCommand(Session& s);    // Ctrl-C
bool DirectoryCommand(Session& s);   // Ctrl-F

}  // namespace tav
