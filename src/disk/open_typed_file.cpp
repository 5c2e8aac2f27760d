// Opening the file a disk dialog asks for, under the name as typed.
#include "disk/open_typed_file.h"

#include <optional>

#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

TypedFile OpenTypedFile(Session& s, const char* prompt, std::string& shownName,
                        bool (Files::*open)(int, const std::string&), int channel) {
  shownName.clear();
  const std::optional<std::string> typedName = DialogInput(s, prompt);
  if (!typedName) return TypedFile::kCancelled;
  shownName = UpperCase(*typedName);
  s.lastFileError = 0;
  if ((s.io.files.*open)(channel, *typedName)) return TypedFile::kOpened;
  s.lastFileError = 0;  // the failure handler has shown its bar and taken the key
  shownName.clear();
  return TypedFile::kRefused;
}

}  // namespace tav
