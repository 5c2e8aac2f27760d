// The block view commands and their two screens.
#pragma once

#include <string>
#include <string_view>

namespace tav {

struct Session;

// A command key's handler returns whether the key then goes to the board (only Ctrl-C's does).

bool GraphBlockCommand(Session& s);  // Ctrl-G
bool TableBlockCommand(Session& s);  // Ctrl-D
void ShowTable(Session& s, std::string_view addressText, std::string_view half);
void ShowGraph(Session& s, int mode, std::string_view addressText, std::string& buffer);

}  // namespace tav
