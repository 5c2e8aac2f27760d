// One entry of the directory listing in its 18-column form.
#pragma once

#include <string>

#include "ports/files.h"

namespace tav {

// The name part (before the last dot) in 8 columns, then "." and the extension in 3 more, or 4
// blanks when there is none, then "<DIR> " or 6 blanks. "." and ".." are all name part. A name
// part longer than 8 shows its first 7 characters and "~", an extension longer than 3 its
// first 2 and "~", so a cut name is never mistaken for a whole one.
std::string ListingEntry(const DirEntry& entry);

}  // namespace tav
