// The 8.3 form in which the directory listing shows a name, and that form as it is typed back.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// A name split at its last dot ("." and ".." are all name part), each part cut to its width:
// a name part longer than 8 keeps its first 7 characters and "~", an extension longer than 3
// its first 2 and "~", so that a cut name is never mistaken for a whole one.
struct ShortName {
  std::string name;
  std::string extension;
  bool hasExtension = false;
};

ShortName ShortNameOf(std::string_view name);

// The short form as a user types it back from the listing: the name part, then "." and the
// extension when there is one ("firmware-update.bin" is "firmwar~.bin").
std::string TypedShortName(std::string_view name);

}  // namespace tav
