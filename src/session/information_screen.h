// The information screen: the version numbers of the program's modules and the maker's contact.
#pragma once

namespace tav {

struct Session;

// Prints the version lines and the contact line from the cursor (row 9 of the termination
// screen) and waits for one key, which is discarded.
void ShowInformation(Session& s);

}  // namespace tav
