// The text forms of the monitor's text replies: line ends removed, and the defined-words list
// broken into screen lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The text with every CR and LF removed, wherever they stand.
std::string WithoutLineEnds(std::string_view reply);

// The lines of the defined-words list: at most 79 characters each, broken after the last blank
// among the first 79 (the blank stays on the line); the last two characters of the whole text
// give way to ".". A stretch of 79 characters without a blank is broken hard after 79, and a
// last piece of fewer than two characters is printed as it is.
std::vector<std::string> DefinedWordsLines(std::string_view text);

}  // namespace tav
