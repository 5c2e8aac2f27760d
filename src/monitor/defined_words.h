// The text forms of the monitor's text replies: line ends removed, and the defined-words list
// broken into screen lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/monitor_texts.h"

namespace tav {

// The text with every CR and LF removed; the lines of the defined-words list (see the board
// layer).
using board::DefinedWordsLines;
using board::WithoutLineEnds;

}  // namespace tav
