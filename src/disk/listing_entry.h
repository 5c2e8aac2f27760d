// One entry of the directory listing in its 18-column form.
#pragma once

#include <string>

#include "ports/files.h"

namespace tav {

// The name part (before the last dot) in 8 columns, then "." and the extension in 3 more, or 4
// blanks when there is none, then "<DIR> " or 6 blanks; the parts cut as ShortNameOf cuts them
// (model/short_name.h), so that the cut name typed back finds the file.
std::string ListingEntry(const DirEntry& entry);

}  // namespace tav
