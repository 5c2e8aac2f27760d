// Opening the file a disk dialog asks for, under the name as typed.
#include "disk/open_typed_file.h"

#include <optional>

#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

TypedFile OpenTypedFile(Session& s, const char* prompt, std::string& shownName,
                        void (Files::*open)(int, const std::string&), int channel) {
  shownName.clear();
  const std::optional<std::string> typedName = DialogInput(s, prompt);
  if (!typedName) return TypedFile::kCancelled;
  shownName = UpperCase(*typedName);
  s.lastFileError = 0;
  (s.io.files.*open)(channel, *typedName);
  if (s.lastFileError == 0) return TypedFile::kOpened;
  s.lastFileError = 0;
  shownName.clear();
  return TypedFile::kRefused;
}

}  // namespace tav
