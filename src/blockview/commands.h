// The block view commands and their two screens.
#pragma once

#include <string>
#include <string_view>

namespace tav {

struct Session;

void GraphBlockCommand(Session& s);  // Ctrl-G
void TableBlockCommand(Session& s);  // Ctrl-D
void ShowTable(Session& s, std::string_view addressText, std::string_view half);
void ShowGraph(Session& s, int mode, std::string_view addressText, std::string& buffer);

}  // namespace tav
