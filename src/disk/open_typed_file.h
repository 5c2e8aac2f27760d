// The first steps of the disk dialogs: a file name typed at a prompt, the file opened under the
// name as typed, and the name kept upper-cased for the status line and the messages.
#pragma once

#include <string>

#include "ports/files.h"
#include "session/session.h"

namespace tav {

enum class TypedFile {
  kOpened,
  kRefused,    // the opening failed; its failure is already handled
  kCancelled,  // ESC at the prompt: nothing was opened
};

// Asks for the name with `prompt`, sets `shownName` to it upper-cased and opens `channel` with
// `open`. On this system MEM.BIN and mem.bin are two files, so the file is the one typed (only
// a read falls back on the one name differing in case, as Files::OpenForReading says). When
// the opening failed `lastFileError` is reset; unless the file was opened `shownName` is empty.
TypedFile OpenTypedFile(Session& s, const char* prompt, std::string& shownName,
                        bool (Files::*open)(int, const std::string&), int channel);

}  // namespace tav
