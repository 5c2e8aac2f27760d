// The disk commands of the terminal loop and the session log write.
#pragma once

#include <string_view>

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
// The terminal loop's log write: the chunk, unchanged, in one write, when a log is open.
void LogReceivedChunk(Session& s, std::string_view chunk);

}  // namespace tav
