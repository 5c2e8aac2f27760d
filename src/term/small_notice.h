// The notice shown instead of the screen while the terminal is smaller than 80 x 24, fitted to
// whatever size it has.
#pragma once

#include <string>
#include <vector>

namespace tav {

// Returns the notice's lines for a terminal of `cols` x `rows`: on one line where it fits, else
// broken after the semicolon, else wrapped word by word (a size such as "80 x 24" stays whole);
// when that takes more rows than there are, a shorter wording. No line is longer than `cols`.
std::vector<std::string> SmallTerminalNotice(int cols, int rows);

}  // namespace tav
