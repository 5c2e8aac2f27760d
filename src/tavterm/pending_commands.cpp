// TEMPORARY stand-ins so that the terminal session links before the monitor and disk commands
// arrive. Delete this file when their real definitions are merged.
#include "disk/commands.h"
#include "platform/files.h"
#include "tavterm/session.h"

namespace tav {

void LogReceivedChunk(Session& s, std::string_view chunk) {
  s.io.files.Write(kLogChannel, chunk);
}

}  // namespace tav
