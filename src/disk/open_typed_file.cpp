// Opening the file a disk dialog asks for, under the name as typed.
#include "disk/open_typed_file.h"

#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

bool OpenTypedFile(Session& s, const char* prompt, std::string& shownName,
                   void (Files::*open)(int, const std::string&), int channel) {
  const std::string typedName = LineInput(s, prompt);
  shownName = UpperCase(typedName);
  s.lastFileError = 0;
  (s.io.files.*open)(channel, typedName);
  if (s.lastFileError == 0) return true;
  s.lastFileError = 0;
  shownName.clear();
  return false;
}

}  // namespace tav
