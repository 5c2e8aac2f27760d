// The disk commands of the terminal loop.
#pragma once

namespace tav {

struct Session;

// Ctrl-R and Ctrl-T as the dispatch runs them: the flag handling around each dialog.
void ReceiveToDiskKey(Session& s);
void TransmitFromDiskKey(Session& s);
void ReceiveToDiskCommand(Session& s);
void TransmitFromDiskCommand(Session& s);
void SessionLogCommand(Session& s);  // Ctrl-L
void CloseLogCommand(Session& s);    // Ctrl-C
void DirectoryCommand(Session& s);   // Ctrl-F

}  // namespace tav
