// The disk commands of the terminal loop.
#pragma once

namespace tav {

struct Session;

// Ctrl-R and Ctrl-T: each dialog with the distant echo off while it runs and back as it was
// after it.
void ReceiveToDiskCommand(Session& s);
void TransmitFromDiskCommand(Session& s);
void SessionLogCommand(Session& s);  // Ctrl-L
void CloseLogCommand(Session& s);    // Ctrl-C
void DirectoryCommand(Session& s);   // Ctrl-F

}  // namespace tav
